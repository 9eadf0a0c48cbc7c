// The Find window: the pattern, its kind and type, where to search (the window, the process,
// one region, a range of addresses) and whether to hold the process still meanwhile, Find and Stop,
// narrowing the hits and undoing it, saving and opening them, the progress of a search and the list
// of its hits.
#include <iterator>

#include "platform/ui/window_styles.h"
#include "res/resource_ids.h"
#include "res/resource_parts.h"

namespace {

constexpr DWORD kRadio = kChild | BS_AUTORADIOBUTTON;
constexpr DWORD kFirstRadio = kRadio | WS_GROUP | WS_TABSTOP;
constexpr DWORD kGroup = kChild | BS_GROUPBOX;

// In template order, which is also the tab order.
constexpr DWORD kCheck = kChild | BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DialogItemTemplate kItems[] = {
    {"Static", "&Find:", -1, kParagraph, 0, 7, 9, 26, 8, 0},
    {"Edit", "", IDC_FIND_PATTERN, kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, 0,
     34, 7, 296, 12, 0},
    {"Button", "&Text", IDC_FIND_TEXT, kFirstRadio, 0, 14, 36, 50, 10, 0},
    {"Button", "&Hex bytes", IDC_FIND_HEX, kRadio, 0, 14, 48, 50, 10, 0},
    {"Button", "&Integer", IDC_FIND_INTEGER, kRadio, 0, 14, 60, 50, 10, 0},
    {"Button", "Fl&oat", IDC_FIND_FLOAT, kRadio, 0, 14, 72, 50, 10, 0},
    {"Button", "&UTF-16LE", IDC_FIND_UTF16, kCheck | WS_GROUP, 0, 70, 36, 55, 10, 0},
    {"Button", "Ignore &case", IDC_FIND_IGNORE_CASE, kCheck, 0, 128, 36, 70, 10, 0},
    {"Button", "&8", IDC_FIND_WIDTH8, kFirstRadio, 0, 70, 60, 22, 10, 0},
    {"Button", "&16", IDC_FIND_WIDTH16, kRadio, 0, 94, 60, 24, 10, 0},
    {"Button", "&32", IDC_FIND_WIDTH32, kRadio, 0, 120, 60, 24, 10, 0},
    {"Button", "&64-bit", IDC_FIND_WIDTH64, kRadio, 0, 146, 60, 40, 10, 0},
    {"Button", "U&nsigned", IDC_FIND_UNSIGNED, kCheck | WS_GROUP, 0, 70, 84, 50, 10, 0},
    {"Button", "&Big-endian", IDC_FIND_BIG_ENDIAN, kCheck, 0, 124, 84, 55, 10, 0},
    {"Button", "&Aligned", IDC_FIND_ALIGNED, kCheck, 0, 70, 96, 50, 10, 0},
    {"Button", "Value not &known", IDC_FIND_UNKNOWN, kCheck, 0, 124, 96, 76, 10, 0},
    {"Button", "The address &window on show", IDC_FIND_IN_WINDOW, kFirstRadio, 0, 219, 36, 108, 10,
     0},
    {"Button", "The whole &process", IDC_FIND_IN_PROCESS, kRadio, 0, 219, 47, 108, 10, 0},
    {"Button", "One re&gion at", IDC_FIND_IN_REGION, kRadio, 0, 219, 59, 56, 10, 0},
    {"Button", "Addresses", IDC_FIND_IN_RANGE, kRadio, 0, 219, 73, 46, 10, 0},
    {"Edit", "", IDC_FIND_REGION_ADDRESS, kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 0, 276,
     58, 50, 12, 0},
    {"Edit", "", IDC_FIND_RANGE_LOW, kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 0, 266, 72,
     60, 12, 0},
    {"Static", "to", -1, kParagraph, 0, 252, 87, 12, 8, 0},
    {"Edit", "", IDC_FIND_RANGE_HIGH, kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 0, 266, 85,
     60, 12, 0},
    {"Button", "W&ritable memory only", IDC_FIND_WRITABLE, kCheck | WS_GROUP, 0, 219, 100, 108, 10,
     0},
    {"Button", "Hold the process sti&ll", IDC_FIND_HOLD, kCheck, 0, 219, 112, 108, 10, 0},
    {"Static", "stopped while it is read", -1, kParagraph, 0, 229, 123, 98, 8, 0},
    {"Button", "Find", IDC_FIND_START, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0, 337, 6,
     50, 14, 0},
    {"Button", "&Stop", IDC_FIND_STOP, kChild | BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP, 0, 337,
     23, 50, 14, 0},
    {"Button", "Sa&ve Hits...", IDC_FIND_SAVE_HITS, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 337, 62,
     50, 14, 0},
    {"Button", "Op&en Hits...", IDC_FIND_OPEN_HITS, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 337, 79,
     50, 14, 0},
    {"Button", "Changed", IDC_FIND_CHANGED, kFirstRadio, 0, 14, 150, 44, 10, 0},
    {"Button", "Unchanged", IDC_FIND_UNCHANGED, kRadio, 0, 60, 150, 50, 10, 0},
    {"Button", "Increased", IDC_FIND_INCREASED, kRadio, 0, 112, 150, 48, 10, 0},
    {"Button", "Decreased", IDC_FIND_DECREASED, kRadio, 0, 162, 150, 50, 10, 0},
    {"Button", "Equal to", IDC_FIND_EQUALS, kRadio, 0, 214, 150, 42, 10, 0},
    {"Button", "Not equal to", IDC_FIND_NOT_EQUALS, kRadio, 0, 258, 150, 60, 10, 0},
    {"Button", "Increased by", IDC_FIND_INCREASED_BY, kRadio, 0, 14, 163, 56, 10, 0},
    {"Button", "Decreased by", IDC_FIND_DECREASED_BY, kRadio, 0, 72, 163, 58, 10, 0},
    {"Button", "Within", IDC_FIND_WITHIN, kRadio, 0, 132, 163, 36, 10, 0},
    {"Static", "Value:", -1, kParagraph, 0, 14, 179, 24, 8, 0},
    {"Edit", "", IDC_FIND_NARROW_VALUE, kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP,
     0, 40, 177, 60, 12, 0},
    {"Static", "and", -1, kParagraph, 0, 104, 179, 16, 8, 0},
    {"Edit", "", IDC_FIND_NARROW_HIGH, kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 0, 122,
     177, 60, 12, 0},
    {"Static", "Float tolerance:", -1, kParagraph, 0, 190, 179, 56, 8, 0},
    {"Edit", "", IDC_FIND_TOLERANCE, kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 0, 248, 177,
     60, 12, 0},
    {"Button", "Narrow", IDC_FIND_NARROW, kChild | BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP, 0, 337,
     140, 50, 14, 0},
    {"Button", "Un&do", IDC_FIND_UNDO, kChild | BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP, 0, 337,
     157, 50, 14, 0},
    {"Button", "Pattern", -1, kGroup, 0, 7, 24, 200, 110, 0},
    {"Button", "Search in", -1, kGroup, 0, 212, 24, 118, 110, 0},
    {"Button", "Narrow the hits to those whose value", -1, kGroup, 0, 7, 138, 323, 56, 0},
    {"msctls_progress32", "", IDC_FIND_PROGRESS, kChild | WS_BORDER, 0, 7, 200, 380, 10, 0},
    {"Static", "", IDC_FIND_STATUS, kParagraph | SS_NOPREFIX, 0, 7, 214, 380, 8, 0},
    {"SysListView32", "", IDC_FIND_RESULTS,
     kChild | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
         WS_TABSTOP,
     0, 7, 226, 380, 137, 0},
};

} // namespace

// Modeless beside the map; Escape ends the search and takes its marks off the map.
const DialogTemplate kFindDialogTemplate = {
    IDD_FIND, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
    0,        0,
    0,        394,
    370,      0,
    "Find",   "MS Sans Serif",
    8,        0,
    0,        DEFAULT_CHARSET,
    kItems,   std::size(kItems),
};
