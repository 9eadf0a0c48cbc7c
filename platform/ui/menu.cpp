// Menu data, menu bars and the system menu.
#include "platform/ui/menu.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "platform/handle_table.h"
#include "platform/temporary_objects.h"
#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/client_area.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/detail/window_table.h"
#include "platform/ui/detail/window_text.h"
#include "platform/ui/resources.h"
#include "platform/ui/wnd.h"

namespace {

// Keeps menus as plain data in a handle table and draws them with Qt on demand. CMenu's methods
// look a menu up by handle, change its items and never touch a Qt object. A window's record holds
// the handles of its bar menu and its system menu, and ShowMenuBar and OpenSystemMenu build
// widgets from them. A choice travels back as WM_COMMAND or WM_SYSCOMMAND sent to the window.
// Popups under the bar are filled again from the data at each opening, while the bar's own entries
// change only when ShowMenuBar runs again.
struct Item {
    UINT flags;
    // Stays 0 for separators and popups, which have no command.
    UINT id;
    std::string text;
    // Set only with MF_POPUP. The menu holding the item owns this one: Destroy on the outer menu
    // frees it too.
    HMENU popup;
};

struct MenuData {
    bool popup = false;
    std::vector<Item> items;
};

// Never destroyed: menus of global windows are destroyed after static
// destruction has begun.
HandleTable<MenuData>& Menus() {
    static auto* menus = new HandleTable<MenuData>;
    return *menus;
}

// Never destroyed, for the same reason as Menus(): Destroy reaches into this table as well.
TemporaryObjects<HMENU, CMenu>& TemporaryMenus() {
    static auto* menus = new TemporaryObjects<HMENU, CMenu>;
    return *menus;
}

// Null for a null handle and for one the table does not hold, so callers use it both to reach the
// data and to test whether a menu still exists.
MenuData* Find(HMENU menu) {
    return menu != nullptr ? Menus().Get(menu) : nullptr;
}

HMENU NewMenu(bool popup) {
    MenuData data;
    data.popup = popup;
    return static_cast<HMENU>(Menus().HandleOf(Menus().Add(std::move(data))));
}

// Frees the menu and, through its items, every popup below it. A handle that is null or already
// freed is ignored, so callers need not check first.
void Destroy(HMENU menu) {
    MenuData* data = Find(menu);
    if (data == nullptr)
        return;
    // The popup handles are copied out first because the items go away with the menu's data at
    // Free, before the recursion needs them.
    std::vector<HMENU> popups;
    for (const Item& item : data->items) {
        if ((item.flags & MF_POPUP) != 0)
            popups.push_back(item.popup);
    }
    Menus().Free(static_cast<std::uint32_t>(Menus().Find(menu)));
    CMenu::ForgetTemporaryMenu(menu);
    for (HMENU popup : popups)
        Destroy(popup);
}

// The flags decide how idOrPopup is read: as a menu handle with MF_POPUP, not at all for a
// separator, otherwise as a command id. A null text becomes an empty one.
Item MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    Item item{flags, 0, text != nullptr ? text : "", nullptr};
    if ((flags & MF_POPUP) != 0)
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
    else if ((flags & MF_SEPARATOR) == 0)
        item.id = static_cast<UINT>(idOrPopup);
    return item;
}

// The index of the item by command (searching popups too) or by position.
struct Location {
    MenuData* menu = nullptr;
    std::size_t index = 0;
};

// By position, only this menu's own items count. By command, the search goes depth first in item
// order and the first match wins. With items [popup {10, 11}, 20], command 11 gives the popup's
// data and index 1, while position 1 gives the outer menu and index 1, which is item 20. The
// result points into the live data, so use it before the menus change.
Location Locate(HMENU handle, UINT position, UINT flags) {
    MenuData* data = Find(handle);
    if (data == nullptr)
        return {};
    if ((flags & MF_BYPOSITION) != 0) {
        if (position >= data->items.size())
            return {};
        return {data, position};
    }
    for (std::size_t i = 0; i < data->items.size(); ++i) {
        const Item& item = data->items[i];
        // A popup is searched but never matched itself, so a popup item can be reached only by
        // position.
        if ((item.flags & MF_POPUP) != 0) {
            const Location inner = Locate(item.popup, position, flags);
            if (inner.menu != nullptr)
                return inner;
        } else if ((item.flags & MF_SEPARATOR) == 0 && item.id == position) {
            return {data, i};
        }
    }
    return {};
}

// Builds the menu depth first: a nested popup is complete before the item that refers to it is
// added.
HMENU FromTemplate(const MenuItemTemplate* items, std::size_t count, bool popup) {
    HMENU menu = NewMenu(popup);
    for (std::size_t i = 0; i < count; ++i) {
        const MenuItemTemplate& item = items[i];
        UINT_PTR idOrPopup = item.id;
        if ((item.flags & MF_POPUP) != 0)
            idOrPopup = reinterpret_cast<UINT_PTR>(FromTemplate(item.items, item.itemCount, true));
        // The menu is looked up anew for each item instead of keeping a pointer, since building a
        // popup adds further menus to the same table.
        Find(menu)->items.push_back(MakeItem(item.flags, idOrPopup, item.text));
    }
    return menu;
}

template <typename Choose> void Fill(QMenu* qtMenu, HMENU menu, const Choose& choose);

// Fills a Qt menu now and again each time it opens, so that items added,
// removed or checked since show as they are.
template <typename Choose> void FillLive(QMenu* qtMenu, HMENU menu, const Choose& choose) {
    Fill(qtMenu, menu, choose);
    QObject::connect(qtMenu, &QMenu::aboutToShow, qtMenu, [qtMenu, menu, choose] {
        // clear() deletes the actions the menu owns but not its submenus, which are children of
        // the menu, so they are removed separately. Without this each opening would leave another
        // set behind.
        for (QMenu* sub : qtMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            sub->deleteLater();
        qtMenu->clear();
        Fill(qtMenu, menu, choose);
    });
}

// Fills a Qt menu with the items of menu; choosing an item calls choose.
template <typename Choose> void Fill(QMenu* qtMenu, HMENU menu, const Choose& choose) {
    const MenuData* data = Find(menu);
    if (data == nullptr)
        return;
    // Neighbouring radio items make one group, of which Qt keeps one checked.
    QActionGroup* group = nullptr;
    for (const Item& item : data->items) {
        // Any item without the radio flag, a separator included, ends the run. Radio, radio,
        // separator, radio therefore makes two groups, and the last item is checked independently
        // of the first two.
        if ((item.flags & MFT_RADIOCHECK) == 0)
            group = nullptr;
        if ((item.flags & MF_SEPARATOR) != 0) {
            qtMenu->addSeparator();
            continue;
        }
        if ((item.flags & MF_POPUP) != 0) {
            QMenu* sub = qtMenu->addMenu(TextFromAnsi(item.text.c_str()));
            // Submenus refill themselves even when the outer menu was filled only once, as the
            // system menu is.
            FillLive(sub, item.popup, choose);
            continue;
        }
        QAction* action = qtMenu->addAction(TextFromAnsi(item.text.c_str()));
        action->setEnabled((item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
        if ((item.flags & MFT_RADIOCHECK) != 0) {
            if (group == nullptr)
                group = new QActionGroup(qtMenu);
            group->addAction(action);
            action->setCheckable(true);
        }
        // A plain item becomes checkable only while it is checked, so clicking an unchecked one
        // does not make Qt tick it. The tick comes from the stored flags, which only CheckMenuItem
        // and CheckMenuRadioItem change here.
        if ((item.flags & MF_CHECKED) != 0) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // Copied because item refers into the vector, which may have changed by the time the
        // action is triggered.
        const UINT id = item.id;
        QObject::connect(action, &QAction::triggered, qtMenu, [choose, id] { choose(id); });
    }
}

// A window's menus live in its record: the menu bar's, and the system menu's copy.
using MenuSlot = HMENU ui_detail::WindowRecord::*;
constexpr MenuSlot menuProperty = &ui_detail::WindowRecord::menu;
constexpr MenuSlot systemMenuProperty = &ui_detail::WindowRecord::systemMenu;

HMENU PropertyMenu(const QWidget* widget, MenuSlot slot) {
    const ui_detail::WindowRecord* record = ui_detail::FindRecord(widget);
    return record != nullptr ? record->*slot : nullptr;
}

// Only replaces the handle: a menu stored there before is not destroyed.
void SetPropertyMenu(QWidget* widget, MenuSlot slot, HMENU menu) {
    if (ui_detail::WindowRecord* record = ui_detail::RecordOf(widget))
        record->*slot = menu;
}

HMENU DefaultSystemMenu() {
    HMENU menu = NewMenu(true);
    Find(menu)->items.push_back(MakeItem(MF_STRING, SC_CLOSE, "Close"));
    return menu;
}

// Keeps a window's menu bar across its width, and opens the system menu on a
// right click on the bar.
class MenuBarKeeper : public QObject {
public:
    // Watches the window for resizes and the bar for mouse presses. As a child of the bar it is
    // deleted along with it.
    MenuBarKeeper(QWidget* window, QMenuBar* bar) : QObject(bar), m_window(window), m_bar(bar) {
        window->installEventFilter(this);
        bar->installEventFilter(this);
    }

    // A resize is passed on, so the window still handles it. A right press on the bar is consumed
    // once the system menu has closed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Resize && m_bar != nullptr)
            m_bar->setGeometry(0, 0, m_window->width(), m_bar->height());
        if (watched == m_bar && event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton && m_window != nullptr) {
                const QPoint at = mouse->globalPosition().toPoint();
                ui_detail::OpenSystemMenu(m_window, at.x(), at.y());
                return true;
            }
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QMenuBar> m_bar;
};

// Replaces whatever bar the window has. The old one is taken down before the menu is checked, so a
// null or destroyed menu leaves the window without a bar.
void ShowMenuBar(QWidget* window, HMENU menu) {
    if (QWidget* old = ui_detail::MenuBarOf(window)) {
        // A choice from the old bar may be what asked for the new one.
        old->setObjectName(QString());
        old->hide();
        old->deleteLater();
    }
    if (menu == nullptr || Find(menu) == nullptr)
        return;
    auto* bar = new QMenuBar(window);
    ui_detail::MarkMenuBar(bar);
    QPointer<QWidget> target(window);
    // Holds the window weakly and is copied into each popup's and action's connection, so a choice
    // made after the window is gone sends nothing.
    const auto choose = [target](UINT id) {
        if (target != nullptr)
            SendMessageA(ui_detail::HandleOf(target), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    };
    // These entries are read once, so a later change to the menu's top level shows only after
    // DrawMenuBar. Popups go through FillLive and need no such call.
    for (const Item& item : Find(menu)->items) {
        if ((item.flags & MF_POPUP) != 0) {
            QMenu* popup = bar->addMenu(TextFromAnsi(item.text.c_str()));
            FillLive(popup, item.popup, choose);
        } else if ((item.flags & MF_SEPARATOR) == 0) {
            QAction* action = bar->addAction(TextFromAnsi(item.text.c_str()));
            const UINT id = item.id;
            QObject::connect(action, &QAction::triggered, bar, [choose, id] { choose(id); });
        }
    }
    bar->setGeometry(0, 0, window->width(), bar->sizeHint().height());
    bar->show();
    new MenuBarKeeper(window, bar);
}

} // namespace

namespace ui_detail {

// -1 tells a menu that does not exist from an empty one, which gives 0.
int MenuItemCount(HMENU menu) {
    const MenuData* data = Find(menu);
    return data != nullptr ? static_cast<int>(data->items.size()) : -1;
}

// Leaves view untouched when it returns false. The text passed on is the stored string's own
// buffer, which lasts only while the item stays unchanged in its menu.
bool MenuItemAt(HMENU menu, int pos, MenuItemView* view) {
    const MenuData* data = Find(menu);
    if (data == nullptr || pos < 0 || static_cast<std::size_t>(pos) >= data->items.size())
        return false;
    const Item& item = data->items[static_cast<std::size_t>(pos)];
    *view = MenuItemView{item.flags, item.id, item.text.c_str(), item.popup};
    return true;
}

void OpenSystemMenu(QWidget* window, int screenX, int screenY) {
    if (window == nullptr)
        return;
    HMENU menu = PropertyMenu(window, systemMenuProperty);
    // A window that never asked for its system menu has no copy, so a default one is made for this
    // opening and destroyed afterwards.
    const bool temporary = Find(menu) == nullptr;
    if (temporary)
        menu = DefaultSystemMenu();
    // 0 means nothing was chosen, so an item with id 0 sends no message.
    UINT chosen = 0;
    {
        QMenu popup(window);
        popup.setObjectName("memscape_system_menu");
        // The choice is only noted here. The message goes out after the popup has closed and the
        // temporary menu is freed, so its handler runs with neither in use.
        Fill(&popup, menu, [&chosen](UINT id) { chosen = id; });
        popup.exec(QPoint(screenX, screenY));
    }
    if (temporary)
        Destroy(menu);
    QPointer<QWidget> target(window);
    if (chosen != 0 && target != nullptr)
        SendMessageA(HandleOf(target), WM_SYSCOMMAND, chosen, MAKELPARAM(screenX, screenY));
}

// Shows the menu resource as the window's menu bar; the window keeps the menu.
void SetWindowMenu(QWidget* window, HMENU menu) {
    // Stored before the bar is built, so that GetMenu and a later DrawMenuBar find the same menu.
    SetPropertyMenu(window, menuProperty, menu);
    ShowMenuBar(window, menu);
}

HMENU LoadMenuResource(UINT id) {
    const MenuTemplate* menu = FindMenuResource(id);
    return menu != nullptr ? FromTemplate(menu->items, menu->itemCount, false) : nullptr;
}

// Both slots are cleared after the menus are freed, so the record keeps no dead handles and a
// second call does nothing.
void DestroyWindowMenus(QWidget* window) {
    Destroy(PropertyMenu(window, menuProperty));
    Destroy(PropertyMenu(window, systemMenuProperty));
    SetPropertyMenu(window, menuProperty, nullptr);
    SetPropertyMenu(window, systemMenuProperty, nullptr);
}

} // namespace ui_detail

bool MenuHandles::Valid(HMENU menu) {
    return Find(menu) != nullptr;
}

BOOL MenuHandles::Delete(HMENU menu) {
    // Read before Destroy, which returns nothing and after which the handle no longer resolves.
    const bool live = Find(menu) != nullptr;
    Destroy(menu);
    return live;
}

// A dead handle gives null rather than a wrapper. The wrapper is a temporary object, dropped when
// Destroy frees the menu.
CMenu* CMenu::FromHandle(HMENU menu) {
    if (Find(menu) == nullptr)
        return nullptr;
    return TemporaryFor(TemporaryMenus(), menu);
}

void CMenu::ForgetTemporaryMenu(HMENU menu) {
    ForgetTemporary(TemporaryMenus(), menu);
}

BOOL CMenu::CreateMenu() {
    return Attach(NewMenu(false));
}

BOOL CMenu::CreatePopupMenu() {
    return Attach(NewMenu(true));
}

BOOL CMenu::LoadMenu(UINT id) {
    // Tested before loading, so no menu is built that this object could not take.
    if (m_hMenu != nullptr)
        return FALSE;
    HMENU menu = ui_detail::LoadMenuResource(id);
    return menu != nullptr && Attach(menu);
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    MenuData* data = Find(m_hMenu);
    if (data == nullptr)
        return FALSE;
    data->items.push_back(MakeItem(flags, idOrPopup, text));
    return TRUE;
}

// Inserts before the item found, in whichever menu holds it: naming a command inside a popup puts
// the new item in that popup. If nothing is found, the item goes to the end of this menu.
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    MenuData* data = Find(m_hMenu);
    if (data == nullptr)
        return FALSE;
    const Location at = Locate(m_hMenu, position, flags);
    MenuData* into = at.menu != nullptr ? at.menu : data;
    const std::size_t index = at.menu != nullptr ? at.index : into->items.size();
    // MF_BYPOSITION only says how to read position, so it is kept out of the item's stored flags.
    into->items.insert(into->items.begin() + static_cast<std::ptrdiff_t>(index),
                       MakeItem(flags & ~MF_BYPOSITION, idOrPopup, text));
    return TRUE;
}

// Takes the item out but leaves its popup alive, so the popup's handle stays usable. DeleteMenu
// frees the popup as well.
BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
    const Location at = Locate(m_hMenu, position, flags);
    if (at.menu == nullptr)
        return FALSE;
    at.menu->items.erase(at.menu->items.begin() + static_cast<std::ptrdiff_t>(at.index));
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
    const Location at = Locate(m_hMenu, position, flags);
    if (at.menu == nullptr)
        return FALSE;
    // Copied because the erase destroys the item, whose popup handle is still needed.
    const Item item = at.menu->items[at.index];
    at.menu->items.erase(at.menu->items.begin() + static_cast<std::ptrdiff_t>(at.index));
    if ((item.flags & MF_POPUP) != 0)
        Destroy(item.popup);
    return TRUE;
}

// Returns the former check state, 0 or MF_CHECKED, or -1 when there is no such item. An open Qt
// menu is not updated; the change shows when it is next filled.
UINT CMenu::CheckMenuItem(UINT id, UINT check) {
    const Location at = Locate(m_hMenu, id, check & MF_BYPOSITION);
    if (at.menu == nullptr)
        return static_cast<UINT>(-1);
    UINT& flags = at.menu->items[at.index].flags;
    const UINT previous = flags & MF_CHECKED;
    flags = (flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

// With first 10, last 12 and check 11, all three items get the radio flag, 11 is checked and the
// others are cleared. Fill then makes them one group if they are neighbours. A missing item ends
// the loop with FALSE, and the items before it keep their change.
BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT check, UINT flags) {
    const UINT byPosition = flags & MF_BYPOSITION;
    for (UINT id = first; id <= last; ++id) {
        const Location at = Locate(m_hMenu, id, byPosition);
        if (at.menu == nullptr)
            return FALSE;
        UINT& itemFlags = at.menu->items[at.index].flags;
        itemFlags = (itemFlags & ~MF_CHECKED) | MFT_RADIOCHECK | (id == check ? MF_CHECKED : 0);
    }
    return TRUE;
}

UINT CMenu::EnableMenuItem(UINT id, UINT enable) {
    const Location at = Locate(m_hMenu, id, enable & MF_BYPOSITION);
    if (at.menu == nullptr)
        return static_cast<UINT>(-1);
    UINT& flags = at.menu->items[at.index].flags;
    const UINT previous = flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so passing neither of them enables the item.
    flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

int CMenu::GetMenuItemCount() const {
    return ui_detail::MenuItemCount(m_hMenu);
}

// -1 for a bad position and for a popup, which has no id. A separator gives 0.
UINT CMenu::GetMenuItemID(int pos) const {
    ui_detail::MenuItemView item{};
    if (!ui_detail::MenuItemAt(m_hMenu, pos, &item))
        return static_cast<UINT>(-1);
    if ((item.flags & MF_POPUP) != 0)
        return static_cast<UINT>(-1);
    return item.id;
}

CMenu* CMenu::GetSubMenu(int pos) const {
    ui_detail::MenuItemView item{};
    if (!ui_detail::MenuItemAt(m_hMenu, pos, &item) || (item.flags & MF_POPUP) == 0)
        return nullptr;
    return FromHandle(item.popup);
}

// With no buffer it returns the full length. Otherwise max counts the terminator: "Close" with max
// 4 copies "Clo", ends it with a zero and returns 3.
int CMenu::GetMenuString(UINT id, LPSTR text, int max, UINT flags) const {
    const Location at = Locate(m_hMenu, id, flags);
    if (at.menu == nullptr)
        return 0;
    const std::string& label = at.menu->items[at.index].text;
    if (text == nullptr || max <= 0)
        return static_cast<int>(label.size());
    const std::size_t length =
        std::min<std::size_t>(label.size(), static_cast<std::size_t>(max - 1));
    std::memcpy(text, label.data(), length);
    text[length] = '\0';
    return static_cast<int>(length);
}

UINT CMenu::GetMenuState(UINT id, UINT flags) const {
    const Location at = Locate(m_hMenu, id, flags);
    if (at.menu == nullptr)
        return static_cast<UINT>(-1);
    return at.menu->items[at.index].flags;
}

CMenu* CWnd::GetMenu() const {
    QWidget* widget = ui_detail::WidgetOf(this);
    return widget != nullptr ? CMenu::FromHandle(PropertyMenu(widget, menuProperty)) : nullptr;
}

// The first plain call gives the window its own copy, stored in the record so that changes to it
// show in OpenSystemMenu. With revert the copy is destroyed and null returned, and the next
// opening falls back to the default menu.
CMenu* CWnd::GetSystemMenu(BOOL revert) {
    QWidget* widget = ui_detail::WidgetOf(this);
    if (widget == nullptr)
        return nullptr;
    HMENU menu = PropertyMenu(widget, systemMenuProperty);
    if (revert) {
        Destroy(menu);
        SetPropertyMenu(widget, systemMenuProperty, nullptr);
        return nullptr;
    }
    if (Find(menu) == nullptr) {
        menu = DefaultSystemMenu();
        SetPropertyMenu(widget, systemMenuProperty, menu);
    }
    return CMenu::FromHandle(menu);
}

// Rebuilds the bar from the stored menu, which is needed after items are added, removed or renamed
// at its top level.
void CWnd::DrawMenuBar() {
    if (QWidget* widget = ui_detail::WidgetOf(this))
        ShowMenuBar(widget, PropertyMenu(widget, menuProperty));
}
