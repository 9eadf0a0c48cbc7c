// The "SysTreeView32" class over a QTreeWidget: item handles, the class
// procedure, the selection and click notifications, and CTreeCtrl over it.
#include "platform/ui/tree_ctrl.h"

#include "platform/handle_table.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QTreeWidget>

#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/detail/window_text.h"
#include "platform/ui/window_class.h"

using ui_detail::HandleOf;

namespace {

// An item and its handle. Handles are numbers that are never given out twice,
// so the handle of a deleted item names nothing, in this tree or any other.
class TreeItem : public QTreeWidgetItem {
public:
    // UserType marks the item as a custom one for Qt; m_text stays empty until SetText is called.
    explicit TreeItem(quintptr handle) : QTreeWidgetItem(UserType), m_handle(handle) {}

    HTREEITEM Handle() const { return reinterpret_cast<HTREEITEM>(m_handle); }

    // The text as it was given: what is shown may stand for bytes that do not decode.
    void SetText(LPCSTR text) {
        // A null text counts as empty, since a std::string cannot be built from a null pointer.
        m_text = text != nullptr ? text : "";
        setText(0, TextFromAnsi(m_text.c_str()));
    }

    // The item's key in TreeWidget::m_items; fixed for the item's life.
    quintptr m_handle;
    // The caller's own value, stored and handed back without being interpreted.
    LPARAM m_param = 0;
    // The bytes TVM_GETITEMA copies out, so a text reads back as it was set even where the display
    // differs.
    std::string m_text;
};

// Item handles come from the layer's one handle table, so a deleted item's handle is never
// given again. Never destroyed: trees of global windows go after static destruction began.
HandleTable<char>& ItemHandles() {
    static auto* handles = new HandleTable<char>;
    return *handles;
}

// Add yields an index in the table and HandleOf turns that into the handle; FreeItemHandle goes
// the other way through Find.
quintptr NewItemHandle() {
    HandleTable<char>& handles = ItemHandles();
    return reinterpret_cast<quintptr>(handles.HandleOf(handles.Add(0)));
}

void FreeItemHandle(quintptr handle) {
    const std::int64_t index = ItemHandles().Find(reinterpret_cast<void*>(handle));
    // A negative index means the handle is not in the table, so freeing one that is already gone
    // does nothing.
    if (index >= 0)
        ItemHandles().Free(static_cast<std::uint32_t>(index));
}

class TreeWidget : public QTreeWidget {
public:
    explicit TreeWidget(DWORD style) {
        setHeaderHidden(true);
        setColumnCount(1);
        // Lets the view measure one row and use its height for the rest, which keeps large trees
        // quick to lay out.
        setUniformRowHeights(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        // Without TVS_LINESATROOT the top-level rows get no branch area, so DrawLines has no room
        // to draw there either.
        setRootIsDecorated((style & TVS_LINESATROOT) != 0);
        m_hasLines = (style & TVS_HASLINES) != 0;
        // Long texts scroll sideways instead of being cut short.
        header()->setStretchLastSection(false);
        header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        setTextElideMode(Qt::ElideNone);
        if ((style & WS_BORDER) == 0)
            setFrameShape(QFrame::NoFrame);
        // Qt may move the current item while items are being deleted or the focus arrives. Those
        // moves are held back here: Delete and DeleteAll call SyncCaret themselves once the tree
        // is settled, and focusInEvent undoes the move.
        connect(this, &QTreeWidget::currentItemChanged, this, [this] {
            if (!m_deleting && !m_focusing)
                SyncCaret();
        });
    }

    // Only the handles are given back here; the base class destructor deletes the items
    // themselves.
    ~TreeWidget() override { ForgetAll(); }

    // Looks the handle up as a number and never dereferences it, so a stale or made-up handle
    // gives null.
    TreeItem* Find(HTREEITEM handle) const {
        const auto found = m_items.find(reinterpret_cast<quintptr>(handle));
        return found != m_items.end() ? found->second : nullptr;
    }
    // A null item gives a null handle, which lets callers pass the result of a Qt lookup straight
    // in.
    HTREEITEM HandleOfItem(QTreeWidgetItem* item) const {
        auto* treeItem = dynamic_cast<TreeItem*>(item);
        return treeItem != nullptr ? treeItem->Handle() : nullptr;
    }
    std::size_t Count() const { return m_items.size(); }

    TreeItem* Insert(const TVINSERTSTRUCTA& insert);
    void Delete(TreeItem* item);
    void DeleteAll();

    // Once the parent is told of caret changes, it hears of every one.
    void EnableNotifications() { m_notifies = true; }
    void SendNotify(UINT code);

    // The cause of caret changes while a piece of input is handled.
    class Action {
    public:
        // The previous action is saved before the new one is set, so nested Actions unwind in
        // order.
        Action(TreeWidget* tree, UINT action) : m_tree(tree), m_previous(tree->m_action) {
            tree->m_action = action;
        }
        // The default handling can run parent code that destroys the tree while the Action is
        // alive; the QPointer is then null and nothing is restored.
        ~Action() {
            if (m_tree != nullptr)
                m_tree->m_action = m_previous;
        }
        Action(const Action&) = delete;
        Action& operator=(const Action&) = delete;

    private:
        QPointer<TreeWidget> m_tree;
        UINT m_previous;
    };

    // The button that went down on the tree and has not come up since (a double click ends
    // it): its coming up is a click.
    Qt::MouseButton m_pressed = Qt::NoButton;

protected:
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override {
        // The lines go first so that the expand marks the base class draws end up on top of them.
        if (m_hasLines)
            DrawLines(painter, rect, index);
        QTreeWidget::drawBranches(painter, rect, index);
    }

    void focusInEvent(QFocusEvent* event) override {
        // Qt makes the first item current when the view gets the focus with none
        // selected. The caret stays where it was instead, so the first arrow key
        // selects the first item rather than the second.
        const bool hadCurrent = currentItem() != nullptr;
        // Stays set until the current index has been cleared again, so neither Qt's choice of the
        // first item nor its undoing reaches the parent as a caret change.
        m_focusing = true;
        QTreeWidget::focusInEvent(event);
        if (!hadCurrent && m_caret == nullptr)
            selectionModel()->clearCurrentIndex();
        m_focusing = false;
    }

private:
    // The dotted lines of TVS_HASLINES in the branch area left of the item: from each item
    // across to it, down from the item above or its parent, on to its next sibling, and
    // past it for each ancestor that has a next sibling of its own.
    void DrawLines(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
        // With an indent of 20 and a branch area spanning x 0 to 59, the item's own column starts
        // at 59 + 1 - 20 = 40 and its vertical line runs at x 50. Its parent's column starts at 20
        // with the line at 30, and the grandparent's at 0 with the line at 10.
        const int indent = indentation();
        if (indent <= 0)
            return;
        QPen pen(palette().color(QPalette::Dark));
        // A cosmetic pen keeps its width whatever scale the painter has.
        pen.setCosmetic(true);
        pen.setDashPattern({1.0, 1.0});
        painter->save();
        painter->setPen(pen);
        const int middleY = rect.top() + rect.height() / 2;
        int left = rect.right() + 1 - indent;
        const auto middleX = [indent](int columnLeft) { return columnLeft + indent / 2; };
        // False when the branch area is narrower than one indent, as for top-level rows without
        // root decoration.
        if (left >= rect.left()) {
            // Only the first top-level row has nothing above it, so its line starts at the middle.
            // A last sibling's line ends at the middle, because sibling() gives an invalid index
            // past the last row.
            const bool above = index.row() > 0 || index.parent().isValid();
            const bool below = index.sibling(index.row() + 1, 0).isValid();
            painter->drawLine(middleX(left), above ? rect.top() : middleY, middleX(left),
                              below ? rect.bottom() : middleY);
            // From the middle of the column to its last pixel, x 50 to 59 in the example.
            painter->drawLine(middleX(left), middleY, left + indent - 1, middleY);
        }
        // Each step up moves one column left. An ancestor that is a last sibling leaves its column
        // blank, as its own line ended at its row.
        for (QModelIndex ancestor = index.parent(); ancestor.isValid();
             ancestor = ancestor.parent()) {
            left -= indent;
            if (left < rect.left())
                break;
            if (ancestor.sibling(ancestor.row() + 1, 0).isValid())
                painter->drawLine(middleX(left), rect.top(), middleX(left), rect.bottom());
        }
        // The base class paints with the same painter next and must not inherit the dotted pen.
        painter->restore();
    }

    // Read from the style once, at construction.
    bool m_hasLines = false;
    void Forget(TreeItem* item);
    // Tells the parent when the caret is no longer the item it was last told of.
    void SyncCaret();
    void FillItem(TVITEMA& out, HTREEITEM handle) const;

    // The live items by handle. It is an index only: the QTreeWidget owns the items, and an entry
    // must go before its item is deleted.
    std::unordered_map<quintptr, TreeItem*> m_items;

    // Works from the map alone and does not touch the items, so they must be deleted, or be about
    // to be, by the caller.
    void ForgetAll() {
        for (const auto& [handle, item] : m_items)
            FreeItemHandle(handle);
        m_items.clear();
    }
    // The handle of the caret last synced. Being a handle and not a pointer, it can still be
    // compared after its item was deleted.
    HTREEITEM m_caret = nullptr;
    // The cause reported with a caret change: TVC_UNKNOWN unless an Action is in force, as when a
    // program selects an item by message.
    UINT m_action = TVC_UNKNOWN;
    bool m_deleting = false;
    bool m_focusing = false;
    // False until ConnectTreeSignals turns it on; no notification is sent before that.
    bool m_notifies = false;
};

// Both handles are checked before anything is created, so a refused insertion returns null and
// leaves no item or handle behind.
TreeItem* TreeWidget::Insert(const TVINSERTSTRUCTA& insert) {
    TreeItem* parent = nullptr;
    // Null and TVI_ROOT both mean the top level, for which parent stays null below.
    if (insert.hParent != nullptr && insert.hParent != TVI_ROOT) {
        parent = Find(insert.hParent);
        if (parent == nullptr)
            return nullptr;
    }
    const int count = parent != nullptr ? parent->childCount() : topLevelItemCount();
    // TVI_LAST and null both keep this value, which appends.
    int index = count;
    if (insert.hInsertAfter == TVI_FIRST) {
        index = 0;
    } else if (insert.hInsertAfter != TVI_LAST && insert.hInsertAfter != nullptr) {
        TreeItem* after = Find(insert.hInsertAfter);
        // The item to follow must be a child of the same parent; for top-level items both sides
        // are null.
        if (after == nullptr || after->parent() != parent)
            return nullptr;
        // Just behind the named item: after a sibling at index 2 the new item gets index 3.
        index = (parent != nullptr ? parent->indexOfChild(after) : indexOfTopLevelItem(after)) + 1;
    }

    auto* item = new TreeItem(NewItemHandle());
    if ((insert.item.mask & TVIF_TEXT) != 0)
        item->SetText(insert.item.pszText);
    if ((insert.item.mask & TVIF_PARAM) != 0)
        item->m_param = insert.item.lParam;
    // The key is the handle, so from here on Find answers for the item.
    m_items.emplace(item->m_handle, item);
    if (parent != nullptr)
        parent->insertChild(index, item);
    else
        insertTopLevelItem(index, item);
    return item;
}

// Drops the handles of the item and everything below it, using its own stack rather than
// recursion, so a deep tree cannot exhaust the call stack. The items must still be alive, since
// their children are read here.
void TreeWidget::Forget(TreeItem* item) {
    std::vector<QTreeWidgetItem*> pending{item};
    while (!pending.empty()) {
        QTreeWidgetItem* next = pending.back();
        pending.pop_back();
        // The cast holds because Insert is where items are made, and it makes TreeItems.
        m_items.erase(static_cast<TreeItem*>(next)->m_handle);
        FreeItemHandle(static_cast<TreeItem*>(next)->m_handle);
        for (int i = 0; i < next->childCount(); ++i)
            pending.push_back(next->child(i));
    }
}

void TreeWidget::Delete(TreeItem* item) {
    // The handles die first, so nothing told of the change can reach the items.
    Forget(item);
    // Deleting the current item makes Qt pick another one. The flag keeps that quiet until the
    // deletion is complete, and the parent then hears of one change from SyncCaret.
    m_deleting = true;
    delete item;
    m_deleting = false;
    // Comes last because the parent's handler runs inside it and may change or destroy the tree.
    SyncCaret();
}

void TreeWidget::DeleteAll() {
    ForgetAll();
    m_deleting = true;
    clear();
    m_deleting = false;
    // With no items left the caret is null, so the parent is told only if there was a caret
    // before.
    SyncCaret();
}

// Fills one side of a caret notification; a null or deleted handle leaves the record all zero. The
// text is not included, as the mask shows.
void TreeWidget::FillItem(TVITEMA& out, HTREEITEM handle) const {
    out = TVITEMA{};
    TreeItem* item = Find(handle);
    if (item == nullptr)
        return; // gone: the parent gets no handle to a deleted item
    out.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    out.hItem = handle;
    out.lParam = item->m_param;
    out.state = (item->isSelected() ? TVIS_SELECTED : 0) | (item->isExpanded() ? TVIS_EXPANDED : 0);
    out.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
}

// Compares the current item with m_caret and sends TVN_SELCHANGED if they differ. If the caret
// item A was deleted and Qt moved on to B, itemOld is zero and itemNew describes B.
void TreeWidget::SyncCaret() {
    const HTREEITEM caret = HandleOfItem(currentItem());
    if (caret == m_caret)
        return;
    NMTREEVIEWA notify{};
    FillItem(notify.itemOld, m_caret);
    FillItem(notify.itemNew, caret);
    notify.action = m_action;
    // Set before the message goes out, so a handler that moves the caret again gets a notification
    // with the right old item. It is also set while notifications are off, so earlier changes are
    // not reported later.
    m_caret = caret;
    if (!m_notifies)
        return;
    // This is the last use of the tree here: the parent's handler may destroy it during the
    // SendMessageA call.
    notify.hdr =
        NMHDR{HandleOf(this), static_cast<UINT_PTR>(ui_detail::ControlId(this).value_or(0)),
              TVN_SELCHANGED};
    ::SendMessageA(HandleOf(parentWidget()), WM_NOTIFY, notify.hdr.idFrom,
                   reinterpret_cast<LPARAM>(&notify));
}

// Sends a bare NMHDR, for the click codes that carry no further data. The tree may be gone when
// this returns.
void TreeWidget::SendNotify(UINT code) {
    if (!m_notifies)
        return;
    NMHDR header{HandleOf(this), static_cast<UINT_PTR>(ui_detail::ControlId(this).value_or(0)),
                 code};
    ::SendMessageA(HandleOf(parentWidget()), WM_NOTIFY, header.idFrom,
                   reinterpret_cast<LPARAM>(&header));
}

void CopyText(const std::string& bytes, LPSTR buffer, int size) {
    // A negative size would turn into a huge WPARAM, and a size of zero leaves no room even for
    // the terminator.
    if (size > 0)
        ui_detail::CopyTextOut(bytes, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer));
}

// Fills only the fields the mask asks for and leaves the others as the caller had them. FALSE for
// a null record or an unknown handle.
BOOL GetItem(TreeWidget& tree, TVITEMA* out) {
    TreeItem* item = out != nullptr ? tree.Find(out->hItem) : nullptr;
    if (item == nullptr)
        return FALSE;
    if ((out->mask & TVIF_TEXT) != 0)
        CopyText(item->m_text, out->pszText, out->cchTextMax);
    if ((out->mask & TVIF_PARAM) != 0)
        out->lParam = item->m_param;
    // Only the bits in stateMask are reported: a selected and expanded item asked with
    // TVIS_EXPANDED alone gives just that bit.
    if ((out->mask & TVIF_STATE) != 0)
        out->state =
            ((item->isSelected() ? TVIS_SELECTED : 0) | (item->isExpanded() ? TVIS_EXPANDED : 0)) &
            out->stateMask;
    if ((out->mask & TVIF_CHILDREN) != 0)
        out->cChildren = item->childCount() > 0 ? 1 : 0;
    // The items store no images, so both image indexes read as 0.
    if ((out->mask & TVIF_IMAGE) != 0)
        out->iImage = 0;
    if ((out->mask & TVIF_SELECTEDIMAGE) != 0)
        out->iSelectedImage = 0;
    return TRUE;
}

BOOL SetItem(TreeWidget& tree, const TVITEMA* in) {
    TreeItem* item = in != nullptr ? tree.Find(in->hItem) : nullptr;
    if (item == nullptr)
        return FALSE;
    if ((in->mask & TVIF_TEXT) != 0)
        item->SetText(in->pszText);
    if ((in->mask & TVIF_PARAM) != 0)
        item->m_param = in->lParam;
    // Expansion is the one state applied, and only when stateMask names it; the caret moves
    // through TVM_SELECTITEM.
    if ((in->mask & TVIF_STATE) != 0 && (in->stateMask & TVIS_EXPANDED) != 0)
        item->setExpanded((in->state & TVIS_EXPANDED) != 0);
    return TRUE;
}

// Steps outside the tree need no checks of their own: Qt returns a null item for an index out of
// range, and HandleOfItem turns that into a null handle.
HTREEITEM NextItem(TreeWidget& tree, UINT code, HTREEITEM handle) {
    TreeItem* item = tree.Find(handle);
    switch (code) {
    case TVGN_ROOT:
        // The first top-level item, or null for an empty tree; the handle passed in is not used.
        return tree.HandleOfItem(tree.topLevelItem(0));
    case TVGN_CARET:
        return tree.HandleOfItem(tree.currentItem());
    case TVGN_CHILD:
        if (handle == nullptr || handle == TVI_ROOT)
            return tree.HandleOfItem(tree.topLevelItem(0));
        return item != nullptr ? tree.HandleOfItem(item->child(0)) : nullptr;
    case TVGN_PARENT:
        return item != nullptr ? tree.HandleOfItem(item->parent()) : nullptr;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        if (item == nullptr)
            return nullptr;
        // For the first sibling TVGN_PREVIOUS asks for index -1, and for the last of three
        // TVGN_NEXT asks for 3; both give null.
        const int step = code == TVGN_NEXT ? 1 : -1;
        QTreeWidgetItem* parent = item->parent();
        if (parent != nullptr)
            return tree.HandleOfItem(parent->child(parent->indexOfChild(item) + step));
        return tree.HandleOfItem(tree.topLevelItem(tree.indexOfTopLevelItem(item) + step));
    }
    default:
        return nullptr;
    }
}

// Opens each ancestor but not the item itself, which must not be null.
void ExpandParents(QTreeWidgetItem* item) {
    for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent())
        parent->setExpanded(true);
}

QWidget* CreateTreeWidget(const WindowCreateInfo& info) {
    auto* tree = new TreeWidget(info.style);
    tree->setEnabled((info.style & WS_DISABLED) == 0);
    return tree;
}

// The default covers the middle button, so callers must pass only mouse button messages.
Qt::MouseButton ButtonOf(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        return Qt::LeftButton;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return Qt::RightButton;
    default:
        return Qt::MiddleButton;
    }
}

// Mouse buttons and keys: what the view does with them moves the caret by mouse or by
// keyboard, and the parent hears of clicks once a button comes up, after the press moved
// the caret.
LRESULT TreeInput(TreeWidget& tree, UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND hWnd = HandleOf(&tree);
    // DefWindowProcA can end in parent code that destroys the tree, so self is checked before the
    // tree is used again.
    QPointer<TreeWidget> self(&tree);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        // The last press wins: left down, right down, left up, right up gives only NM_RCLICK, as
        // the left release no longer matches.
        tree.m_pressed = ButtonOf(message);
        // Covers the whole default handling, so a TVN_SELCHANGED sent during the press carries
        // TVC_BYMOUSE.
        const TreeWidget::Action action(&tree, TVC_BYMOUSE);
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        const LRESULT result = ::DefWindowProcA(hWnd, message, wParam, lParam);
        // The null test must come first, as the second test reads the tree.
        if (self == nullptr || ButtonOf(message) != tree.m_pressed)
            return result;
        // Cleared before the notification, after which the tree may no longer exist.
        tree.m_pressed = Qt::NoButton;
        if (message == WM_LBUTTONUP)
            tree.SendNotify(NM_CLICK);
        else if (message == WM_RBUTTONUP)
            tree.SendNotify(NM_RCLICK);
        return result;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
        // A double click arrives as down, up, double click, up. The first release sends NM_CLICK,
        // the double click NM_DBLCLK, and with no button recorded the last release sends nothing.
        tree.m_pressed = Qt::NoButton;
        LRESULT result = 0;
        {
            // The inner scope ends the action before NM_DBLCLK is sent, so a selection made by its
            // handler is not reported as made by the mouse.
            const TreeWidget::Action action(&tree, TVC_BYMOUSE);
            result = ::DefWindowProcA(hWnd, message, wParam, lParam);
        }
        if (self != nullptr && message == WM_LBUTTONDBLCLK)
            tree.SendNotify(NM_DBLCLK);
        return result;
    }
    default: { // WM_KEYDOWN, WM_SYSKEYDOWN
        const TreeWidget::Action action(&tree, TVC_BYKEYBOARD);
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
    }
}

LRESULT TreeViewProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* tree = dynamic_cast<TreeWidget*>(ui_detail::LiveWidget(hWnd));
    // A window that is gone or is not a TreeWidget gets the default handling.
    if (tree == nullptr)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    // Meaningful only for messages whose lParam is an item; for the others it is an unused cast.
    const auto handle = reinterpret_cast<HTREEITEM>(lParam);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return TreeInput(*tree, message, wParam, lParam);
    case TVM_INSERTITEMA: {
        const auto* insert = reinterpret_cast<const TVINSERTSTRUCTA*>(lParam);
        TreeItem* item = insert != nullptr ? tree->Insert(*insert) : nullptr;
        return reinterpret_cast<LRESULT>(item != nullptr ? item->Handle() : nullptr);
    }
    case TVM_DELETEITEM:
        // Null means the whole tree just as TVI_ROOT does, so a caller holding a failed lookup's
        // null would empty it.
        if (handle == nullptr || handle == TVI_ROOT) {
            tree->DeleteAll();
            return TRUE;
        }
        if (TreeItem* item = tree->Find(handle)) {
            tree->Delete(item);
            return TRUE;
        }
        return FALSE;
    case TVM_EXPAND: {
        TreeItem* item = tree->Find(handle);
        if (item == nullptr)
            return FALSE;
        // The mask keeps the two low bits, which hold the command: 0x8001 & 3 is 1, TVE_COLLAPSE.
        // A value with neither bit set is refused below.
        switch (wParam & TVE_TOGGLE) {
        case TVE_EXPAND:
            item->setExpanded(true);
            return TRUE;
        case TVE_COLLAPSE:
            item->setExpanded(false);
            return TRUE;
        case TVE_TOGGLE:
            item->setExpanded(!item->isExpanded());
            return TRUE;
        default:
            return FALSE;
        }
    }
    case TVM_GETCOUNT:
        // Counts items at every depth, including those under collapsed parents.
        return static_cast<LRESULT>(tree->Count());
    case TVM_GETNEXTITEM:
        return reinterpret_cast<LRESULT>(NextItem(*tree, static_cast<UINT>(wParam), handle));
    case TVM_SELECTITEM: {
        if (wParam != TVGN_CARET)
            return FALSE;
        TreeItem* item = tree->Find(handle);
        // A null handle is a valid request for no caret; an unknown one is refused and the caret
        // stays.
        if (item == nullptr && handle != nullptr)
            return FALSE;
        if (item != nullptr)
            ExpandParents(item);
        tree->setCurrentItem(item);
        if (item != nullptr)
            tree->scrollToItem(item);
        return TRUE;
    }
    case TVM_GETITEMA:
        return GetItem(*tree, reinterpret_cast<TVITEMA*>(lParam));
    case TVM_SETITEMA:
        return SetItem(*tree, reinterpret_cast<const TVITEMA*>(lParam));
    case TVM_ENSUREVISIBLE: {
        TreeItem* item = tree->Find(handle);
        if (item == nullptr)
            return FALSE;
        // Unlike TVM_SELECTITEM, this shows the item without moving the caret.
        ExpandParents(item);
        tree->scrollToItem(item);
        return TRUE;
    }
    default:
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

// The last entry of the class record below; until it runs, the tree keeps track of its caret
// silently.
void ConnectTreeSignals(QWidget* widget) {
    if (auto* tree = dynamic_cast<TreeWidget*>(widget))
        tree->EnableNotifications();
}

} // namespace

// Built on the first call, and each later call returns the same object, so references to it stay
// valid.
const WindowClassInfo& TreeViewClassInfo() {
    static const WindowClassInfo info{"SysTreeView32", &CreateTreeWidget, &TreeViewProc,
                                      &ConnectTreeSignals};
    return info;
}

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(TreeViewClassInfo().name, nullptr, style, rect, parent, id);
}

// The mask names the text alone, so the item's data starts as 0.
HTREEITEM CTreeCtrl::InsertItem(LPCSTR text, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCSTR text, int image, int selectedImage, UINT state,
                                UINT stateMask, LPARAM lParam, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCTA insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = mask;
    // The cast is only for the structure's type: inserting copies the text into the item and does
    // not write to it, so the caller may free it afterwards.
    insert.item.pszText = const_cast<LPSTR>(text);
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    insert.item.state = state;
    insert.item.stateMask = stateMask;
    insert.item.lParam = lParam;
    return InsertItem(&insert);
}

HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCTA insert) {
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageA(m_hWnd, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(insert)));
}

// Only the fields named in mask take effect; the arguments for the others can be anything.
BOOL CTreeCtrl::SetItem(HTREEITEM item, UINT mask, LPCSTR text, int image, int selectedImage,
                        UINT state, UINT stateMask, LPARAM lParam) {
    TVITEMA record{};
    record.mask = mask;
    record.hItem = item;
    record.pszText = const_cast<LPSTR>(text);
    record.iImage = image;
    record.iSelectedImage = selectedImage;
    record.state = state;
    record.stateMask = stateMask;
    record.lParam = lParam;
    return SetItem(&record);
}

BOOL CTreeCtrl::SetItem(TVITEMA* item) {
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item)));
}

// The caller sets mask and hItem first, and for a text also the buffer and its size.
BOOL CTreeCtrl::GetItem(TVITEMA* item) const {
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item)));
}

// Returns 0 for an unknown item too, so that cannot be told apart from an item whose data is 0.
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    TVITEMA record{};
    record.mask = TVIF_PARAM;
    record.hItem = item;
    if (!GetItem(&record))
        return 0;
    return static_cast<DWORD_PTR>(record.lParam);
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    // With TVIF_PARAM alone the null text is ignored and the item keeps its own.
    return SetItem(item, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(data));
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
    // Grows the buffer until the whole text fits.
    for (int size = 256;; size *= 4) {
        std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
        TVITEMA record{};
        record.mask = TVIF_TEXT;
        record.hItem = item;
        record.pszText = buffer.data();
        record.cchTextMax = size;
        if (!GetItem(&record))
            return CString();
        // A text that fills the buffer may have been cut, so it is read again: with 256 bytes, 254
        // characters are accepted while 255 lead to a try with 1024. The size stops growing at 1
        // << 24, where whatever fitted is returned.
        if (std::strlen(buffer.data()) < static_cast<std::size_t>(size - 1) || size >= (1 << 24))
            return CString(buffer.data());
    }
}

// The lookups below all go through here; null means there is no such item or the handle is
// unknown.
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageA(m_hWnd, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    return GetNextItem(nullptr, TVGN_CARET);
}

// A top-level item gives null, not TVI_ROOT.
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
    return GetNextItem(item, TVGN_PARENT);
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    return GetNextItem(nullptr, TVGN_ROOT);
}

// Null or TVI_ROOT gives the first top-level item, so a walk of the whole tree can start from
// either.
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    return GetNextItem(item, TVGN_CHILD);
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    return GetNextItem(item, TVGN_NEXT);
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const {
    return GetNextItem(item, TVGN_PREVIOUS);
}

// Null clears the caret. The parent is notified of a change made this way as well, so a handler
// that calls this can be entered again.
BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
}

UINT CTreeCtrl::GetCount() const {
    return static_cast<UINT>(::SendMessageA(m_hWnd, TVM_GETCOUNT, 0, 0));
}

BOOL CTreeCtrl::DeleteAllItems() {
    return DeleteItem(TVI_ROOT);
}

// The item's whole subtree goes with it, and null or TVI_ROOT deletes every item.
BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
}
