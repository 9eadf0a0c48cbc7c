// The Legend window: what the colouring on show says, a line above the key (the colouring,
// the window or layout, and why a colouring is not known), then a swatch, its words and the
// count of cells of each. Modeless and resizable: the key takes what the window gains.
#include <iterator>

#include "platform/ui/window_styles.h"
#include "res/resource_ids.h"
#include "res/resource_parts.h"

namespace {

constexpr DialogItemTemplate kItems[] = {
    {"Static", "", IDC_LEGEND_TITLE, kParagraph | SS_NOPREFIX, 0, 5, 5, 210, 18, 0},
    {"Static", "", IDC_LEGEND_KEY, kChild | SS_LEFT | SS_SUNKEN | WS_GROUP, 0, 5, 26, 210, 134, 0},
};

} // namespace

const DialogTemplate kLegendTemplate = {
    IDD_LEGEND, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT,
    0,          0,
    0,          250,
    165,        0,
    "Legend",   "MS Sans Serif",
    8,          0,
    0,          DEFAULT_CHARSET,
    kItems,     std::size(kItems),
};
