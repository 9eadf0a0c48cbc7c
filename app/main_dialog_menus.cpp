// The menu bar's popups by name: File, Edit and View come before Help, each
// made when the first feature asks for it, so that no empty menu ever shows.
#include <array>
#include <cstring>
#include <string>

#include "app/main_dialog.h"
#include "platform/ui/menu.h"

namespace {

// The order of the popups on the bar; the template's own (Help) come after.
constexpr std::array<const char*, 3> kMenuOrder = {"&File", "&Edit", "&View"};

int PlaceInOrder(const char* name) {
    for (std::size_t i = 0; i < kMenuOrder.size(); ++i) {
        if (std::strcmp(kMenuOrder[i], name) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// The name of the popup at pos on the bar, empty for any other item.
std::string PopupName(CMenu& bar, int pos) {
    if (bar.GetSubMenu(pos) == nullptr)
        return std::string();
    char text[64] = "";
    bar.GetMenuString(static_cast<UINT>(pos), text, sizeof text, MF_BYPOSITION);
    return text;
}

} // namespace

CMenu* CMainDialog::GetTopMenu(LPCSTR name) {
    CMenu* bar = GetMenu();
    const int place = name != nullptr ? PlaceInOrder(name) : -1;
    if (bar == nullptr || place < 0)
        return nullptr;
    // Past every popup that comes before this one in the order.
    int insertAt = 0;
    const int count = bar->GetMenuItemCount();
    for (int pos = 0; pos < count; ++pos) {
        const std::string existing = PopupName(*bar, pos);
        if (existing == name)
            return bar->GetSubMenu(pos);
        const int existingPlace = PlaceInOrder(existing.c_str());
        if (existingPlace >= 0 && existingPlace < place)
            insertAt = pos + 1;
    }
    CMenu popup;
    if (!popup.CreatePopupMenu())
        return nullptr;
    HMENU handle = popup.Detach();
    bar->InsertMenu(static_cast<UINT>(insertAt), MF_BYPOSITION | MF_POPUP,
                    reinterpret_cast<UINT_PTR>(handle), name);
    return CMenu::FromHandle(handle);
}
