// The menu bar's popups by name: File, Edit and View come before Help, each
// made when the first feature asks for it, so that no empty menu ever shows; and the one
// place where their items are enabled and checked, from the state of the process on show.
#include <array>
#include <cstring>
#include <string>

#include "app/main_dialog.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"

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

void CMainDialog::UpdateCommandUI() {
    CMenu* bar = m_hWnd != nullptr ? GetMenu() : nullptr;
    if (bar == nullptr)
        return;
    const CShownProcess& shown = m_document;
    struct ItemState {
        UINT id;
        bool enabled;
        bool checked;
    };
    // A comparison on show can be ended even when it could not be begun again.
    const ItemState items[] = {
        {ID_FILE_TAKE_SNAPSHOT, shown.CanTakeSnapshot(), false},
        {ID_FILE_SAVE_SNAPSHOT, shown.KeptSnapshot() != nullptr, false},
        {ID_VIEW_COMPARE_SNAPSHOT, shown.CanCompare() || shown.IsComparing(), shown.IsComparing()},
        {ID_VIEW_WATCH, true, shown.IsWatching()},
        {ID_VIEW_SHOW_KERNEL_THREADS, true, m_showKernelThreads},
        {ID_VIEW_HILBERT, true, shown.Order() == CellOrder::Hilbert},
    };
    // Only what differs is set: each change makes the bar show its items anew.
    for (const ItemState& item : items) {
        const UINT now = bar->GetMenuState(item.id, MF_BYCOMMAND);
        if (now == static_cast<UINT>(-1))
            continue;
        if (((now & MF_GRAYED) == 0) != item.enabled)
            bar->EnableMenuItem(item.id, MF_BYCOMMAND | (item.enabled ? MF_ENABLED : MF_GRAYED));
        if (((now & MF_CHECKED) != 0) != item.checked)
            bar->CheckMenuItem(item.id, MF_BYCOMMAND | (item.checked ? MF_CHECKED : MF_UNCHECKED));
    }
    const std::optional<FrameColours> frames = shown.FrameColouring();
    const UINT colouring = frames ? ID_VIEW_COLOUR_LISTS + static_cast<UINT>(*frames)
                           : shown.ColoursByResidency() ? ID_VIEW_COLOUR_RESIDENCY
                                                        : ID_VIEW_COLOUR_STATE;
    bar->CheckMenuRadioItem(ID_VIEW_COLOUR_STATE, ID_VIEW_COLOUR_RESIDENCY, colouring,
                            MF_BYCOMMAND);
    bar->CheckMenuRadioItem(ID_VIEW_COLOUR_LISTS, ID_VIEW_COLOUR_NODE, colouring, MF_BYCOMMAND);
    for (const UINT id : {ID_VIEW_COLOUR_LISTS, ID_VIEW_COLOUR_PAGE_SIZE, ID_VIEW_COLOUR_SHARING}) {
        const bool enabled = m_framesRefusal.empty();
        const UINT now = bar->GetMenuState(id, MF_BYCOMMAND);
        if (now != static_cast<UINT>(-1) && ((now & MF_GRAYED) == 0) != enabled)
            bar->EnableMenuItem(id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    }
}
