// The Usage box: two columns of text on reading and moving over the map,
// split by a disabled track bar that serves as a divider line.
#include <iterator>

#include "platform/ui/window_styles.h"
#include "res/maker.h"
#include "res/resource_ids.h"
#include "res/resource_parts.h"

namespace {

// In template order. The left column (x 8) reads top to bottom 4, 5, 13, 3,
// 14, 15, 6, 16, 7 (template positions, from 1); the right one (x 272) 8, 17,
// 10, 18, 19, 11, 12, 20.
constexpr DialogItemTemplate kItems[] = {
    {"Button", "OK", IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 456, 289, 50, 14, 0},
    {"Static", "", -1, kChild | SS_BITMAP | SS_CENTERIMAGE | SS_SUNKEN, 0, 8, 8, 46, 42, IDB_LOGO},
    {"Static",
     "Click a process in the list to select it. Reading its address space "
     "takes a moment.",
     -1, kParagraph, 0, 8, 104, 240, 16, 0},
    {"Static",
     "Memscape opens a 64-bit process whole, a 32-bit one on window 0; View > "
     "Address Window shows 4 GB at a time. Comments "
     "are welcome at " MEMSCAPE_CONTACT_ADDRESS ".",
     -1, kParagraph, 0, 72, 8, 176, 40, 0},
    {"Static",
     "At start the program lists the running processes. Some processes do not "
     "reveal the file names of their executable and libraries.",
     -1, kParagraph, 0, 8, 56, 240, 24, 0},
    {"Static",
     "The lower-left cell is address 0x00000000. Addresses rise to the right; "
     "the second row from the bottom begins at 0x00400000, and addresses rise "
     "upwards.",
     -1, kParagraph, 0, 8, 192, 240, 32, 0},
    {"Static",
     "Gray cells are pages the program has no view of. In a 32-bit process the "
     "last pages, from 0xffffe000 up, belong to the system; a 64-bit process "
     "may use all of the lowest 4 GB.",
     -1, kParagraph, 0, 8, 264, 240, 40, 0},
    {"Static",
     "First way to move: hold Shift and drag the map with the left mouse "
     "button. Turn the mouse wheel to zoom in and out.",
     -1, kParagraph, 0, 272, 8, 240, 32, 0},
    {"msctls_trackbar32", "Slider1", IDC_USAGE_DIVIDER,
     kChild | TBS_VERT | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP | WS_DISABLED, 0, 256, 0, 8, 296, 0},
    {"Static",
     "Once a map shows, a left click selects a single page. Zoomed far in, "
     "every page is outlined with a gray border, which helps in finding a "
     "particular address.",
     -1, kParagraph, 0, 272, 72, 240, 32, 0},
    {"Static", "We enjoyed making Memscape, and we hope you enjoy using it too.", -1, kParagraph, 0,
     272, 192, 240, 16, 0},
    {"Static", kContactBlock, -1, kChild | SS_RIGHT | WS_GROUP, 0, 272, 208, 240, 16, 0},
    {"Static",
     "Unreadable processes show \"<Data Unavailable>\" and why; View > Show "
     "Kernel Threads lists kernel threads.",
     -1, kParagraph, 0, 8, 83, 240, 16, 0},
    {"Static",
     "After the click the map shows the lowest 4 GB window that holds memory. "
     "A refusing process gives a gray square: rest the pointer on it for why.",
     -1, kParagraph, 0, 8, 128, 240, 24, 0},
    {"Static",
     "The map has 1024 x 1024 cells. Each cell stands for one 4096-byte page "
     "of the address space; all pages together make 4 GB.",
     -1, kParagraph, 0, 8, 160, 240, 32, 0},
    {"Static",
     "Pages the process may use are coloured: red pages are committed (mapped "
     "with some access), blue pages are reserved (mapped without any access), "
     "green pages are free.",
     -1, kParagraph, 0, 8, 224, 240, 40, 0},
    {"Static",
     "Second way: the buttons beside the map pan and zoom it. A double-click "
     "on the map shows the whole map again when it is lost from sight.",
     -1, kParagraph, 0, 272, 40, 240, 32, 0},
    {"Static",
     "A selected page is framed in yellow and, where the process lets it be "
     "read, its contents are shown in the bottom list. Contents are generally "
     "available only for committed (red) pages, and not always then.",
     -1, kParagraph, 0, 272, 104, 240, 40, 0},
    {"Static",
     "At the least, the indicator buttons change to show the state and "
     "attributes of the page. When the contents can be read, all 4 KB are "
     "shown in hexadecimal and ASCII in the bottom list.",
     -1, kParagraph, 0, 272, 144, 240, 32, 0},
    {"Static",
     "Colour By > Residency: vermillion in memory for this process alone, orange "
     "shared, reddish purple swapped, sky blue not present, yellow unknown. Kernel "
     "Lists, Page Size, Sharing, Memory Node: by the pages' frames. View > Legend "
     "shows the key on show with counts. View > Watch reads again every 2 s.",
     -1, kParagraph, 0, 272, 228, 240, 48, 0},
};

} // namespace

// All sizes are dialog units of the 8-point font, a quarter of an average character across and an
// eighth of its height down, so another font rescales the box. A paragraph of 240 by 40 therefore
// holds about five lines of 60 average characters. Nothing grows to fit: a longer text is cut off
// unless its height, and the y of those below it, change too. The width of 520 leaves 8 units
// beside the right column (272 + 240 = 512), and OK ends exactly at the bottom (289 + 14 = 303).
// OK comes first in kItems and the divider is disabled, so OK is the one tab stop.
const DialogTemplate kUsageBoxTemplate = {
    IDD_USAGE, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,         0,
    0,         520,
    303,       0,
    "Dialog",  "MS Sans Serif",
    8,         0,
    0,         DEFAULT_CHARSET,
    kItems,    std::size(kItems),
};
