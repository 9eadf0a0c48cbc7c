// The progress box of a snapshot: what is being read, a bar, how much is done, and Cancel.
#include <iterator>

#include "platform/ui/window_styles.h"
#include "res/resource_ids.h"
#include "res/resource_parts.h"

namespace {

constexpr DialogItemTemplate kItems[] = {
    {"Static", "Reading the memory of the process...", IDC_SNAPSHOT_WHAT, kParagraph, 0, 7, 7, 226,
     18, 0},
    {"msctls_progress32", "", IDC_SNAPSHOT_PROGRESS, kChild | WS_BORDER, 0, 7, 28, 226, 10, 0},
    {"Static", "", IDC_SNAPSHOT_DONE, kParagraph, 0, 7, 42, 160, 10, 0},
    {"Button", "Cancel", IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 183, 42, 50, 14, 0},
};

} // namespace

const DialogTemplate kSnapshotDialogTemplate = {
    IDD_SNAPSHOT,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    0,
    240,
    63,
    0,
    "Take Snapshot",
    "MS Sans Serif",
    8,
    0,
    0,
    DEFAULT_CHARSET,
    kItems,
    std::size(kItems),
};
