// Menus: a menu bar, its popups and the system menu, as lists of items that
// are turned into Qt menus when they are shown.
#pragma once

#include "platform/handle_wrapper.h"
#include "platform/ui/resource_types.h"
#include "platform/ui/win_messages.h"

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_UNCHECKED = 0x0000;
// An item of a group of which one is chosen: it shows a dot, not a tick, when checked.
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MF_ENABLED = 0x0000;

struct MenuHandles {
    static bool Valid(HMENU menu);
    // TRUE when the menu was live.
    static BOOL Delete(HMENU menu);
};

// Destroys the menu it holds when destroyed, unless a window shows it.
class CMenu : public CHandleWrapper<HMENU, MenuHandles> {
public:
    // The held menu, under the name menu code knows it by.
    HMENU& m_hMenu = m_hObject;

    CMenu() = default;

    // A temporary object for a live menu, kept by the layer; null otherwise.
    static CMenu* FromHandle(HMENU menu);
    // The menu is destroyed: its temporary, if any, goes too.
    static void ForgetTemporaryMenu(HMENU menu);

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // The menu resource of that number, with its popups.
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu() { return DeleteHandle(); }

    // flags: MF_STRING, MF_SEPARATOR, MF_POPUP (idOrPopup is then the popup's
    // HMENU), MF_GRAYED, MF_CHECKED. "\t" in text begins the shortcut's label.
    BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, LPCSTR text = nullptr);
    BOOL AppendMenuA(UINT flags, UINT_PTR idOrPopup = 0, LPCSTR text = nullptr) {
        return AppendMenu(flags, idOrPopup, text);
    }
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCSTR text = nullptr);
    BOOL DeleteMenu(UINT position, UINT flags);
    BOOL RemoveMenu(UINT position, UINT flags);
    // The previous state (MF_CHECKED or MF_UNCHECKED), or (UINT)-1 for no such item.
    UINT CheckMenuItem(UINT id, UINT check);
    // Makes the items first..last (commands, or positions with MF_BYPOSITION) one radio
    // group and checks the item check alone; FALSE when an item is missing.
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT check, UINT flags);
    UINT EnableMenuItem(UINT id, UINT enable);
    int GetMenuItemCount() const;
    // (UINT)-1 for a popup, 0 for a separator.
    UINT GetMenuItemID(int pos) const;
    CMenu* GetSubMenu(int pos) const;
    int GetMenuString(UINT id, LPSTR text, int max, UINT flags) const;
    // The item's flags (MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_POPUP, ...), by
    // command (searching popups too) or by position; (UINT)-1 for no such item.
    UINT GetMenuState(UINT id, UINT flags) const;
};

// The live menu's items, for the window layer and its tests.
namespace ui_detail {
struct MenuItemView {
    UINT flags;
    UINT id;
    LPCSTR text;
    HMENU popup;
};
int MenuItemCount(HMENU menu);
bool MenuItemAt(HMENU menu, int pos, MenuItemView* item);
} // namespace ui_detail
