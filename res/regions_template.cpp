// The Regions window: the totals by kind, the strip of the whole address space, the filter,
// Changed only and Group by file, the table of mappings, Columns... and Export.... Modeless and
// resizable: it is shown beside the main dialog, and the table takes what the window gains.
#include <iterator>

#include "platform/ui/window_styles.h"
#include "res/resource_ids.h"
#include "res/resource_parts.h"

namespace {

constexpr DWORD kList =
    kChild | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP;

// In template order, which is also the tab order.
constexpr DialogItemTemplate kItems[] = {
    {"SysListView32", "Totals", IDC_REGIONS_TOTALS, kList, 0, 5, 5, 450, 98, 0},
    // Without SS_NOTIFY the strip is transparent to the mouse: its clicks reach the window.
    {"Static", "", IDC_REGIONS_STRIP, kChild | SS_LEFT | SS_SUNKEN | WS_GROUP, 0, 5, 107, 450, 26,
     0},
    {"Static", "&Filter:", IDC_REGIONS_FILTER_LABEL, kParagraph, 0, 5, 140, 24, 8, 0},
    {"Edit", "", IDC_REGIONS_FILTER, kChild | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0,
     30, 138, 130, 12, 0},
    {"Button", "&Changed only", IDC_REGIONS_CHANGED_ONLY, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0,
     166, 139, 64, 10, 0},
    {"Button", "&Group by file", IDC_REGIONS_GROUP_BY_FILE, kChild | BS_AUTOCHECKBOX | WS_TABSTOP,
     0, 234, 139, 62, 10, 0},
    {"Static", "", IDC_REGIONS_NOTE, kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP, 0, 300, 140, 155, 8,
     0},
    {"SysListView32", "Regions", IDC_REGIONS_TABLE, kList | LVS_OWNERDATA, 0, 5, 154, 450, 122, 0},
    {"Button", "Co&lumns...", IDC_REGIONS_COLUMNS, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 340, 281,
     55, 14, 0},
    {"Button", "&Export...", IDC_REGIONS_EXPORT, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 400, 281,
     55, 14, 0},
};

} // namespace

const DialogTemplate kRegionsTemplate = {
    IDD_REGIONS,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
        DS_SETFONT,
    0,
    0,
    0,
    460,
    300,
    0,
    "Regions",
    "MS Sans Serif",
    8,
    0,
    0,
    DEFAULT_CHARSET,
    kItems,
    std::size(kItems),
};
