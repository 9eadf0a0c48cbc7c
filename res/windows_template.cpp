// The list of every address window of the process on show, which View > Address Window >
// More... opens when the menu cannot hold them all.
#include <iterator>

#include "platform/ui/window_styles.h"
#include "res/resource_ids.h"
#include "res/resource_parts.h"

namespace {

constexpr DialogItemTemplate kItems[] = {
    {"SysListView32", "", IDC_WINDOWS_LIST,
     kChild | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 0, 7, 7, 346,
     186, 0},
    {"Button", "Show", IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 249, 200, 50, 14, 0},
    {"Button", "Cancel", IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 303, 200, 50, 14, 0},
};

} // namespace

const DialogTemplate kWindowsTemplate = {
    IDD_WINDOWS,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    0,
    360,
    221,
    0,
    "Address Windows",
    "MS Sans Serif",
    8,
    0,
    0,
    DEFAULT_CHARSET,
    kItems,
    std::size(kItems),
};
