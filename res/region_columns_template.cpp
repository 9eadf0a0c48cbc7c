// The Regions window's column chooser: one check box per column of the table, labelled
// with the column's title when the box opens, and OK / Cancel.
#include <iterator>

#include "platform/ui/window_styles.h"
#include "res/resource_ids.h"
#include "res/resource_parts.h"

namespace {

// Boxes with this style toggle themselves on a click, unlike the main dialog's indicators, so no
// handler has to set the mark. The 32 boxes stand in four columns of eight: box i is at x = 7 + 85
// * (i / 8), y = 7 + 13 * (i % 8), so box 19 is at 177, 46. Their numbers run without a gap from
// 1380 to 1411, and their count must agree with kRegionColumnBoxes. WS_GROUP is added on the first
// box only and then on OK, which makes the boxes one group for the arrow keys.
constexpr DWORD kCheck = kChild | BS_AUTOCHECKBOX | WS_TABSTOP;

// Down the first column, then the next.
constexpr DialogItemTemplate kItems[] = {
    {"Button", "", IDC_REGION_COLUMN_FIRST + 0, kCheck | WS_GROUP, 0, 7, 7, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 1, kCheck, 0, 7, 20, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 2, kCheck, 0, 7, 33, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 3, kCheck, 0, 7, 46, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 4, kCheck, 0, 7, 59, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 5, kCheck, 0, 7, 72, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 6, kCheck, 0, 7, 85, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 7, kCheck, 0, 7, 98, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 8, kCheck, 0, 92, 7, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 9, kCheck, 0, 92, 20, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 10, kCheck, 0, 92, 33, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 11, kCheck, 0, 92, 46, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 12, kCheck, 0, 92, 59, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 13, kCheck, 0, 92, 72, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 14, kCheck, 0, 92, 85, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 15, kCheck, 0, 92, 98, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 16, kCheck, 0, 177, 7, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 17, kCheck, 0, 177, 20, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 18, kCheck, 0, 177, 33, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 19, kCheck, 0, 177, 46, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 20, kCheck, 0, 177, 59, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 21, kCheck, 0, 177, 72, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 22, kCheck, 0, 177, 85, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 23, kCheck, 0, 177, 98, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 24, kCheck, 0, 262, 7, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 25, kCheck, 0, 262, 20, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 26, kCheck, 0, 262, 33, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 27, kCheck, 0, 262, 46, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 28, kCheck, 0, 262, 59, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 29, kCheck, 0, 262, 72, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 30, kCheck, 0, 262, 85, 80, 10, 0},
    {"Button", "", IDC_REGION_COLUMN_FIRST + 31, kCheck, 0, 262, 98, 80, 10, 0},
    {"Button", "OK", IDOK, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0, 236, 115, 50, 14,
     0},
    {"Button", "Cancel", IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 290, 115, 50, 14, 0},
};

} // namespace

// With no WS_THICKFRAME the box keeps one size, so the positions above are final. The width of 347
// leaves 5 units beside the last column (262 + 80 = 342), and the height of 136 leaves 7 below the
// buttons (115 + 14 = 129). A 33rd check box would begin a fifth column at x 347, so the width
// would have to grow with it. The 0 after the height means no menu. The const object can be linked
// from the resource table only because resource_parts.h declares it extern first.
const DialogTemplate kRegionColumnsTemplate = {
    IDD_REGION_COLUMNS,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    0,
    347,
    136,
    0,
    "Columns",
    "MS Sans Serif",
    8,
    0,
    0,
    DEFAULT_CHARSET,
    kItems,
    std::size(kItems),
};
