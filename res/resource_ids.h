// Numbers of the program's resources, controls and commands. The templates in
// res/ and the code in app/ both use these names, so a number is written once.
#pragma once

#include "platform/win_types.h"

// Dialog templates.
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDD_MEMSCAPE_DIALOG = 102;
constexpr UINT IDD_USAGE = 144;

// String table: the system menu's About item.
constexpr UINT IDS_ABOUTBOX = 101;

// The application icon (a group icon).
constexpr UINT IDR_MAINFRAME = 128;

// Bitmaps: the navigation buttons' pictures and the logo.
constexpr UINT IDB_ZOOM_IN = 135;
constexpr UINT IDB_ZOOM_OUT = 136;
constexpr UINT IDB_PAN_RIGHT = 137;
constexpr UINT IDB_PAN_UP = 138;
constexpr UINT IDB_PAN_LEFT = 139;
constexpr UINT IDB_PAN_DOWN = 140;
constexpr UINT IDB_LOGO = 143;

// The main dialog's menu bar, and the table of its keyboard shortcuts (a
// resource of another type under the same number).
constexpr UINT IDR_MAIN_MENU = 141;
constexpr UINT IDR_MAIN_ACCELERATORS = 141;

// Controls of the main dialog.
constexpr int IDC_MAP = 1002;
constexpr int IDC_CONTENTS_LIST = 1009;
constexpr int IDC_CAN_READ = 1010;
constexpr int IDC_CAN_WRITE = 1011;
constexpr int IDC_CAN_EXECUTE = 1012;
constexpr int IDC_COPY_ON_WRITE = 1013;
constexpr int IDC_GUARDED = 1014;
constexpr int IDC_NO_CACHE = 1015;
constexpr int IDC_COMMITTED = 1016;
constexpr int IDC_FREE = 1017;
constexpr int IDC_RESERVED = 1018;
constexpr int IDC_IMAGE = 1019;
constexpr int IDC_MAPPED = 1020;
constexpr int IDC_PRIVATE = 1021;
constexpr int IDC_PROCESS_TREE = 1023;
constexpr int IDC_ZOOM_IN = 1024;
constexpr int IDC_ZOOM_OUT = 1025;
constexpr int IDC_PAN_RIGHT = 1026;
constexpr int IDC_PAN_LEFT = 1027;
constexpr int IDC_PAN_DOWN = 1028;
constexpr int IDC_PAN_UP = 1029;

// The Usage box's divider between its two columns; it shares its number with
// the main dialog's "^" button, which lives in another dialog.
constexpr int IDC_USAGE_DIVIDER = 1029;

// Commands of the Help menu.
constexpr UINT ID_HELP_USAGE = 32771;
constexpr UINT ID_HELP_ABOUT = 32772;

// Commands of the View menu, which the main dialog adds before Help: Refresh, and
// one command per address window of the process on show.
constexpr UINT ID_VIEW_REFRESH = 32773;
constexpr UINT ID_ADDRESS_WINDOW_FIRST = 32800;
constexpr UINT ID_ADDRESS_WINDOW_LAST = ID_ADDRESS_WINDOW_FIRST + 255;

// Commands of the menus added for Linux, in the order File, Edit, View before Help.
// File:
constexpr UINT ID_FILE_SAVE_MAP = 32780;      // Save Map As...
constexpr UINT ID_FILE_TAKE_SNAPSHOT = 32781; // Take Snapshot (Ctrl+T)
constexpr UINT ID_FILE_SAVE_SNAPSHOT = 32782; // Save Snapshot...
constexpr UINT ID_FILE_OPEN_SNAPSHOT = 32783; // Open Snapshot...
constexpr UINT ID_FILE_OPEN_CORE = 32784;     // Open Core...
// Edit:
constexpr UINT ID_EDIT_FIND = 32785;          // Find... (Ctrl+F)
constexpr UINT ID_EDIT_FIND_NEXT = 32786;     // Find Next (F3)
constexpr UINT ID_EDIT_FIND_PREVIOUS = 32787; // Find Previous (Shift+F3)
// View, beside Refresh and the address windows:
constexpr UINT ID_VIEW_REGIONS = 32790;             // Regions... (Ctrl+R)
constexpr UINT ID_VIEW_COLOUR_STATE = 32791;        // Colour By > State
constexpr UINT ID_VIEW_COLOUR_RESIDENCY = 32792;    // Colour By > Residency
constexpr UINT ID_VIEW_WATCH = 32793;               // Watch
constexpr UINT ID_VIEW_COMPARE_SNAPSHOT = 32794;    // Compare With Snapshot
constexpr UINT ID_VIEW_SHOW_KERNEL_THREADS = 32795; // Show Kernel Threads
constexpr UINT ID_VIEW_MORE_WINDOWS = 32796;        // Address Window > More...
constexpr UINT ID_VIEW_PROCESSES = 32797;           // Processes...
constexpr UINT ID_VIEW_WHOLE_PROCESS = 32798;       // Address Window > Whole Process
constexpr UINT ID_VIEW_HILBERT = 32799;             // Layout > Hilbert Curve
// Colour By's colourings by the pages' frames (past the address windows' commands), in the
// order of FrameColours, and the legend's window.
constexpr UINT ID_VIEW_COLOUR_LISTS = 33060;     // Colour By > Kernel Lists
constexpr UINT ID_VIEW_COLOUR_PAGE_SIZE = 33061; // Colour By > Page Size
constexpr UINT ID_VIEW_COLOUR_SHARING = 33062;   // Colour By > Sharing
constexpr UINT ID_VIEW_COLOUR_NODE = 33063;      // Colour By > Memory Node
constexpr UINT ID_VIEW_COLOUR_WHY = 33064;       // why the frame colourings are disabled
constexpr UINT ID_VIEW_LEGEND = 33065;           // Legend

// Dialog templates of the windows added for Linux, and the ranges of their controls'
// numbers, so that no two of them meet.
constexpr UINT IDD_REGIONS = 150;   // controls 1100-1149
constexpr UINT IDD_FIND = 151;      // controls 1150-1199
constexpr UINT IDD_WINDOWS = 152;   // the list of every address window; controls 1200-1219
constexpr UINT IDD_SNAPSHOT = 153;  // progress of a snapshot; controls 1220-1249
constexpr UINT IDD_PROCESSES = 154; // every process's memory; controls 1250-1279
constexpr UINT IDD_LEGEND = 155;    // the key of the colouring on show; controls 1280-1289
// The Regions window's column chooser; controls 1380-1419.
constexpr UINT IDD_REGION_COLUMNS = 158;

// The Regions window's controls.
constexpr UINT IDC_REGIONS_TOTALS = 1100;       // the totals by kind
constexpr UINT IDC_REGIONS_STRIP = 1101;        // the whole address space in one row
constexpr UINT IDC_REGIONS_FILTER_LABEL = 1102; // "Filter:"
constexpr UINT IDC_REGIONS_FILTER = 1103;       // the filter's text
constexpr UINT IDC_REGIONS_NOTE = 1104;         // why sizes are missing
constexpr UINT IDC_REGIONS_TABLE = 1105;        // one row per mapping
constexpr UINT IDC_REGIONS_EXPORT = 1106;       // Export...
// Controls of the Find window (IDD_FIND).
constexpr int IDC_FIND_PATTERN = 1150;
constexpr int IDC_FIND_TEXT = 1151;
constexpr int IDC_FIND_HEX = 1152;
constexpr int IDC_FIND_INTEGER = 1153;
constexpr int IDC_FIND_UTF16 = 1154;
constexpr int IDC_FIND_WIDTH32 = 1155;
constexpr int IDC_FIND_WIDTH64 = 1156;
constexpr int IDC_FIND_IN_WINDOW = 1157;
constexpr int IDC_FIND_IN_PROCESS = 1158;
constexpr int IDC_FIND_START = 1159;
constexpr int IDC_FIND_STOP = 1160;
constexpr int IDC_FIND_PROGRESS = 1161;
constexpr int IDC_FIND_STATUS = 1162;
constexpr int IDC_FIND_RESULTS = 1163;
constexpr int IDC_FIND_FLOAT = 1164;
constexpr int IDC_FIND_WIDTH8 = 1165;
constexpr int IDC_FIND_WIDTH16 = 1166;
constexpr int IDC_FIND_UNSIGNED = 1167;
constexpr int IDC_FIND_BIG_ENDIAN = 1168;
constexpr int IDC_FIND_ALIGNED = 1169;
constexpr int IDC_FIND_IGNORE_CASE = 1170;
constexpr int IDC_FIND_WRITABLE = 1171;
constexpr int IDC_FIND_HOLD = 1172;
constexpr int IDC_FIND_CHANGED = 1173;
constexpr int IDC_FIND_UNCHANGED = 1174;
constexpr int IDC_FIND_INCREASED = 1175;
constexpr int IDC_FIND_DECREASED = 1176;
constexpr int IDC_FIND_EQUALS = 1177;
constexpr int IDC_FIND_NARROW_VALUE = 1178;
constexpr int IDC_FIND_NARROW = 1179;
constexpr int IDC_FIND_UNDO = 1180;
constexpr int IDC_FIND_SAVE_HITS = 1181;
constexpr int IDC_FIND_OPEN_HITS = 1182;
constexpr int IDC_FIND_UNKNOWN = 1183;
constexpr int IDC_FIND_IN_REGION = 1184;
constexpr int IDC_FIND_IN_RANGE = 1185;
constexpr int IDC_FIND_REGION_ADDRESS = 1186;
constexpr int IDC_FIND_RANGE_LOW = 1187;
constexpr int IDC_FIND_RANGE_HIGH = 1188;
constexpr int IDC_FIND_NOT_EQUALS = 1189;
constexpr int IDC_FIND_INCREASED_BY = 1190;
constexpr int IDC_FIND_DECREASED_BY = 1191;
constexpr int IDC_FIND_WITHIN = 1192;
constexpr int IDC_FIND_NARROW_HIGH = 1193;
constexpr int IDC_FIND_TOLERANCE = 1194;
constexpr UINT IDC_REGIONS_CHANGED_ONLY = 1107;  // keeps the rows changed since a snapshot
constexpr UINT IDC_REGIONS_GROUP_BY_FILE = 1108; // one row per file, its mappings summed
constexpr UINT IDC_REGIONS_COLUMNS = 1109;       // Columns...: the column chooser
// The column chooser's check boxes, one per column of the table in its order.
constexpr UINT IDC_REGION_COLUMN_FIRST = 1380;
constexpr UINT kRegionColumnBoxes = 32;

// The snapshot's progress box: what it reads, the bar, and how far it is.
constexpr int IDC_SNAPSHOT_WHAT = 1220;
constexpr int IDC_SNAPSHOT_PROGRESS = 1221;
constexpr int IDC_SNAPSHOT_DONE = 1222;

// The controls of the Processes window (IDD_PROCESSES), and its own keys (a table under the
// template's number) with the one command they stand for: F5 reads every process again.
constexpr int IDC_PROCESSES_BY_PROCESS = 1250;
constexpr int IDC_PROCESSES_BY_USER = 1251;
constexpr int IDC_PROCESSES_BY_PROGRAM = 1252;
constexpr int IDC_PROCESSES_FILTER = 1253;
constexpr int IDC_PROCESSES_REFRESH = 1254;
constexpr int IDC_PROCESSES_PROGRESS = 1255;
constexpr int IDC_PROCESSES_TOTALS = 1256;
constexpr int IDC_PROCESSES_TABLE = 1257;
constexpr int IDC_PROCESSES_FILTER_LABEL = 1258;
constexpr UINT IDR_PROCESSES_ACCELERATORS = IDD_PROCESSES;

// The controls of IDD_WINDOWS.
constexpr int IDC_WINDOWS_LIST = 1200;

// The system menu's About item. System commands of the program's own must
// keep their low four bits clear, so 0x0010 to 0x001F all mean this item.
constexpr UINT IDM_ABOUTBOX = 0x0010;

// Controls of the Legend window (IDD_LEGEND).
constexpr UINT IDC_LEGEND_TITLE = 1280; // the colouring and what it is of
constexpr UINT IDC_LEGEND_KEY = 1281;   // a swatch, its words and its count of cells a line
