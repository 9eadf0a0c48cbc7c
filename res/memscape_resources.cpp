// The program's resource table: the dialogs, the menu bar, the string table,
// the pictures and the version block, by number.
#include "res/memscape_resources.h"

#include <iterator>

#include "res/picture_bytes.h"
#include "res/resource_ids.h"
#include "res/resource_parts.h"

namespace {

constexpr MenuItemTemplate kHelpItems[] = {
    {MF_STRING, ID_HELP_USAGE, "Usage", nullptr, 0},
    {MF_STRING, ID_HELP_ABOUT, "About", nullptr, 0},
};

constexpr MenuItemTemplate kMenuBar[] = {
    {MF_POPUP, 0, "&Help", kHelpItems, std::size(kHelpItems)},
};

constexpr MenuTemplate kMenus[] = {
    {IDR_MAIN_MENU, kMenuBar, std::size(kMenuBar)},
};

constexpr StringResource kStrings[] = {
    {IDS_ABOUTBOX, "&About Memscape..."},
};

FileResource File(UINT type, UINT id, std::span<const unsigned char> bytes) {
    return {type, id, bytes.data(), bytes.size()};
}

} // namespace

const ResourceTable& MemscapeResources() {
    // Built on first use: the parts live in other files, and this way no
    // static object of another file can see the table half made.
    static const DialogTemplate dialogs[] = {
        kAboutBoxTemplate,      kMainDialogTemplate, kUsageBoxTemplate,       kRegionsTemplate,
        kWindowsTemplate,       kFindDialogTemplate, kSnapshotDialogTemplate, kProcessesTemplate,
        kRegionColumnsTemplate, kLegendTemplate};
    static const AcceleratorTemplate accelerators[] = {kMainAccelerators, kProcessesAccelerators};
    static const FileResource files[] = {
        File(RT_BITMAP, IDB_ZOOM_IN, kZoomInBitmap),
        File(RT_BITMAP, IDB_ZOOM_OUT, kZoomOutBitmap),
        File(RT_BITMAP, IDB_PAN_RIGHT, kPanRightBitmap),
        File(RT_BITMAP, IDB_PAN_UP, kPanUpBitmap),
        File(RT_BITMAP, IDB_PAN_LEFT, kPanLeftBitmap),
        File(RT_BITMAP, IDB_PAN_DOWN, kPanDownBitmap),
        File(RT_BITMAP, IDB_LOGO, kLogoBitmap),
        File(RT_GROUP_ICON, IDR_MAINFRAME, kApplicationIcon),
    };
    static const ResourceTable table = {
        dialogs,
        std::size(dialogs),
        kMenus,
        std::size(kMenus),
        kStrings,
        std::size(kStrings),
        files,
        std::size(files),
        &kVersionBlock,
        accelerators,
        std::size(accelerators),
    };
    return table;
}
