// The main dialog's keyboard shortcuts: each stands for a command of its menus,
// whose items name the same keys after a tab.
#include <iterator>

#include "res/resource_ids.h"
#include "res/resource_parts.h"

namespace {

constexpr ACCEL kEntries[] = {
    {FVIRTKEY, VK_F5, ID_VIEW_REFRESH},
    {FVIRTKEY | FCONTROL, 'R', ID_VIEW_REGIONS},
    {FVIRTKEY | FCONTROL, 'F', ID_EDIT_FIND},
    {FVIRTKEY, VK_F3, ID_EDIT_FIND_NEXT},
    {FVIRTKEY | FSHIFT, VK_F3, ID_EDIT_FIND_PREVIOUS},
    {FVIRTKEY | FCONTROL, 'T', ID_FILE_TAKE_SNAPSHOT},
};

} // namespace

const AcceleratorTemplate kMainAccelerators = {IDR_MAIN_ACCELERATORS, kEntries,
                                               std::size(kEntries)};
