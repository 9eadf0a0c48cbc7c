// The main dialog: the map, the contents list, the page indicators in their
// groups, the process tree and the six navigation buttons.
#include <iterator>

#include "platform/ui/window_styles.h"
#include "res/resource_ids.h"
#include "res/resource_parts.h"

namespace {

// Indicators look like buttons that stay down while set; a click must not
// change them, so they are plain check boxes, not automatic ones.
constexpr DWORD kIndicator = kChild | BS_CHECKBOX | BS_PUSHLIKE | WS_TABSTOP;
constexpr DWORD kGroup = kChild | BS_GROUPBOX;
// Each navigation button shows a bitmap that the dialog gives it at start;
// its text is never seen.
constexpr DWORD kPictureButton = kChild | BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP;

// In template order, which is also the tab order and the stacking order.
constexpr DialogItemTemplate kItems[] = {
    // Without SS_NOTIFY the map is transparent to the mouse, so presses over it
    // reach the dialog's own handlers.
    {"Static", "MAP", IDC_MAP, kChild | SS_LEFT | SS_SUNKEN | WS_GROUP, 0, 5, 5, 385, 262, 0},
    {"SysListView32", "List1", IDC_CONTENTS_LIST,
     kChild | LVS_REPORT | LVS_NOLABELWRAP | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP, 0, 15, 395,
     569, 100, 0},
    {"Button", "Can Read", IDC_CAN_READ, kIndicator, 0, 424, 149, 59, 13, 0},
    {"Button", "Can Write", IDC_CAN_WRITE, kIndicator, 0, 424, 164, 59, 13, 0},
    {"Button", "Can Execute", IDC_CAN_EXECUTE, kIndicator, 0, 424, 179, 59, 13, 0},
    {"Button", "Copy On Write", IDC_COPY_ON_WRITE, kIndicator, 0, 424, 194, 59, 13, 0},
    {"Button", "Guarded", IDC_GUARDED, kIndicator, 0, 424, 229, 59, 13, 0},
    {"Button", "No Cache", IDC_NO_CACHE, kIndicator, 0, 424, 244, 59, 13, 0},
    {"Button", "Committed", IDC_COMMITTED, kIndicator, 0, 508, 178, 59, 13, 0},
    {"Button", "Free", IDC_FREE, kIndicator, 0, 508, 163, 59, 13, 0},
    {"Button", "Reserved", IDC_RESERVED, kIndicator, 0, 508, 149, 59, 13, 0},
    {"Button", "Image", IDC_IMAGE, kIndicator, 0, 508, 229, 59, 13, 0},
    {"Button", "Mapped", IDC_MAPPED, kIndicator, 0, 508, 214, 59, 13, 0},
    {"Button", "Private", IDC_PRIVATE, kIndicator, 0, 508, 244, 59, 13, 0},
    {"Button", "Access:", -1, kGroup, 0, 419, 139, 70, 75, 0},
    {"Button", "Status:", -1, kGroup, 0, 502, 139, 70, 59, 0},
    {"Button", "Flags:", -1, kGroup, 0, 419, 219, 70, 45, 0},
    {"Button", "Type:", -1, kGroup, 0, 502, 204, 70, 60, 0},
    {"Button", "Page Characteristics:", -1, kGroup, 0, 413, 126, 165, 143, 0},
    {"SysTreeView32", "Tree1", IDC_PROCESS_TREE,
     kChild | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | WS_BORDER | WS_TABSTOP, 0, 15, 280,
     569, 100, 0},
    {"Button", "Memory Contents:", -1, kGroup, 0, 5, 385, 587, 115, 0},
    {"Button", "Process List:", -1, kGroup, 0, 5, 270, 587, 115, 0},
    {"Button", "Zoom In", IDC_ZOOM_IN, kPictureButton, 0, 448, 48, 48, 40, 0},
    {"Button", "Zoom Out", IDC_ZOOM_OUT, kPictureButton, 0, 496, 48, 48, 40, 0},
    {"Button", "->", IDC_PAN_RIGHT, kPictureButton, 0, 544, 48, 48, 40, 0},
    {"Button", "<-", IDC_PAN_LEFT, kPictureButton, 0, 401, 48, 46, 40, 0},
    {"Button", "V", IDC_PAN_DOWN, kPictureButton, 0, 472, 88, 46, 38, 0},
    {"Button", "^", IDC_PAN_UP, kPictureButton, 0, 471, 8, 48, 40, 0},
};

} // namespace

// No minimise or maximise box and no sizing border: the dialog has one size.
const DialogTemplate kMainDialogTemplate = {
    IDD_MEMSCAPE_DIALOG,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    WS_EX_APPWINDOW,
    0,
    0,
    600,
    501,
    IDR_MAIN_MENU,
    "Spanwatch",
    "MS Sans Serif",
    8,
    0,
    0,
    DEFAULT_CHARSET,
    kItems,
    std::size(kItems),
};
