// The Processes window: Group by, the filter, Refresh and the progress of a reading, the
// machine's totals, and one row per process (or per user or program). Modeless and resizable:
// the table takes what the window gains.
#include <iterator>

#include "platform/ui/window_styles.h"
#include "res/resource_ids.h"
#include "res/resource_parts.h"

namespace {

constexpr DWORD kRadio = kChild | BS_AUTORADIOBUTTON;

// In template order, which is also the tab order.
constexpr DialogItemTemplate kItems[] = {
    {"Static", "Group by:", -1, kParagraph, 0, 5, 7, 34, 8, 0},
    {"Button", "Pro&cess", IDC_PROCESSES_BY_PROCESS, kRadio | WS_GROUP | WS_TABSTOP, 0, 40, 6, 42,
     10, 0},
    {"Button", "&User", IDC_PROCESSES_BY_USER, kRadio, 0, 84, 6, 34, 10, 0},
    {"Button", "Pro&gram", IDC_PROCESSES_BY_PROGRAM, kRadio, 0, 120, 6, 44, 10, 0},
    {"Static", "&Filter:", IDC_PROCESSES_FILTER_LABEL, kParagraph, 0, 172, 7, 24, 8, 0},
    {"Edit", "", IDC_PROCESSES_FILTER,
     kChild | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 0, 198, 5, 120, 12, 0},
    {"Button", "&Refresh", IDC_PROCESSES_REFRESH, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 400, 4,
     55, 14, 0},
    {"msctls_progress32", "", IDC_PROCESSES_PROGRESS, kChild | WS_BORDER, 0, 324, 7, 70, 9, 0},
    {"Static", "", IDC_PROCESSES_TOTALS, kParagraph | SS_NOPREFIX, 0, 5, 22, 450, 8, 0},
    {"SysListView32", "Processes", IDC_PROCESSES_TABLE,
     kChild | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER |
         WS_TABSTOP,
     0, 5, 34, 450, 261, 0},
};

constexpr ACCEL kKeys[] = {
    {FVIRTKEY, VK_F5, IDC_PROCESSES_REFRESH},
};

} // namespace

const DialogTemplate kProcessesTemplate = {
    IDD_PROCESSES,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
        DS_SETFONT,
    0,
    0,
    0,
    460,
    300,
    0,
    "Processes",
    "MS Sans Serif",
    8,
    0,
    0,
    DEFAULT_CHARSET,
    kItems,
    std::size(kItems),
};

const AcceleratorTemplate kProcessesAccelerators = {IDR_PROCESSES_ACCELERATORS, kKeys,
                                                    std::size(kKeys)};
