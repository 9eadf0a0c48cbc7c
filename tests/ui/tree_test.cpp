// The tree view: insertion and navigation, item texts and data, handles that
// die with their items, and the selection and click notifications that mouse,
// keyboard and TVM_SELECTITEM give the parent, in their order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTreeWidget>

#include "platform/ui/tree_ctrl.h"
#include "platform/ui/window_class.h"
#include "ui_test_support.h"

namespace {

// The parent is 400 by 300 on the screen. The tree's rectangle is relative to the parent's client
// area and leaves a margin of 10 on each side, so the tree has room for the nine rows that Fill
// can produce.
constexpr RECT kTopRect{100, 100, 500, 400};
constexpr RECT kTreeRect{10, 10, 390, 290};
constexpr UINT kTreeId = 1023;

// One notification copied into plain values, because the structure behind lParam belongs to the
// sender and is read only while the handler runs. Members without a value in the initializer keep
// their defaults, so a click record has zeros and nulls in the item fields and still carries a
// caret.
struct NotifyRecord {
    UINT code;
    UINT action = 0;
    HTREEITEM oldItem = nullptr;
    LPARAM oldParam = 0;
    HTREEITEM newItem = nullptr;
    LPARAM newParam = 0;
    // What the tree answers about its caret while the parent handles the notification.
    HTREEITEM caret = nullptr;

    // Compares all members, caret included, so an expected record must also state what the tree
    // answered during the notification.
    bool operator==(const NotifyRecord&) const = default;
};

// The test library calls this to print a failed comparison. The code is shown signed because
// common-control codes are small negative numbers kept in a UINT: NM_CLICK prints as -2, not
// 4294967294.
void PrintTo(const NotifyRecord& r, std::ostream* out) {
    *out << "{code " << static_cast<int>(r.code) << ", action " << r.action << ", old " << r.oldItem
         << "/" << r.oldParam << ", new " << r.newItem << "/" << r.newParam << ", caret " << r.caret
         << "}";
}

// Stands in for the application window: the message map routes WM_NOTIFY to OnNotify, which checks
// the sender and appends a record. Tests compare the whole vector, so an extra, missing or
// reordered notification fails them. They clear it after set-up steps that notify.
class NotifyParent : public CWnd {
public:
    std::vector<NotifyRecord> records;
    // Has to be set before the tree first notifies, since OnNotify compares the sender with it.
    HWND tree = nullptr;

protected:
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The control id travels twice, in wParam and in the header, and both must agree. These
        // are EXPECT checks, so a mismatch is reported and the notification is still recorded.
        EXPECT_EQ(wParam, kTreeId);
        EXPECT_EQ(header->idFrom, kTreeId);
        EXPECT_EQ(header->hwndFrom, tree);
        NotifyRecord record{header->code};
        // Only this code is read as an NMTREEVIEWA. A click brings a bare NMHDR, and reading item
        // fields from it would run past the structure.
        if (header->code == TVN_SELCHANGED) {
            const auto* change = reinterpret_cast<const NMTREEVIEWA*>(lParam);
            record.action = change->action;
            record.oldItem = change->itemOld.hItem;
            record.oldParam = change->itemOld.lParam;
            record.newItem = change->itemNew.hItem;
            record.newParam = change->itemNew.lParam;
        }
        // Asked from inside the handler, not afterwards, to prove that the caret has already moved
        // when the parent hears of the change.
        record.caret = reinterpret_cast<HTREEITEM>(
            ::SendMessageA(header->hwndFrom, TVM_GETNEXTITEM, TVGN_CARET, 0));
        records.push_back(record);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(NotifyParent, CWnd)
ON_MESSAGE(WM_NOTIFY, &NotifyParent::OnNotify)
END_MESSAGE_MAP()

class Tree : public ::testing::Test {
protected:
    // The order matters: the child needs the parent's window, and the handle given to the parent
    // exists only after Create.
    void SetUp() override {
        ui_test::CreateTopLevel(parent, kTopRect);
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS |
                                    TVS_HASLINES | TVS_LINESATROOT,
                                kTreeRect, &parent, kTreeId));
        parent.tree = tree.m_hWnd;
    }

    // Roots "p0", "p1", "p2" with data 100, 101, 102, each with children "p<i>m1", "p<i>m2".
    void Fill() {
        for (int p = 0; p < 3; ++p) {
            const std::string name = "p" + std::to_string(p);
            roots.push_back(tree.InsertItem(name.c_str()));
            // Only the roots get data. The children are left at 0, which is why later expectations
            // pair a child handle with the parameter 0.
            ASSERT_TRUE(tree.SetItemData(roots.back(), 100 + p));
            for (int m = 1; m <= 2; ++m)
                tree.InsertItem((name + "m" + std::to_string(m)).c_str(), roots.back());
        }
    }

    QTreeWidget* Widget() { return qobject_cast<QTreeWidget*>(ui_test::WidgetOf(tree)); }

    // The centre of an item's row, in the top-level window's coordinates.
    QPoint PointOf(HTREEITEM item) {
        // itemBelow follows the rows as displayed and skips the children of a collapsed item, so
        // the item has to be brought into view before the search and before its rectangle is
        // taken.
        tree.EnsureVisible(item);
        QTreeWidget* widget = Widget();
        for (QTreeWidgetItem* candidate = widget->topLevelItem(0); candidate != nullptr;
             candidate = widget->itemBelow(candidate)) {
            // Rows are matched by text because the handle is not visible from the Qt side. Texts
            // must therefore be unique and plain Latin-1, as those from Fill are; with duplicates
            // the topmost row would win.
            if (candidate->text(0) == QString::fromLatin1(tree.GetItemText(item).GetString())) {
                const QPoint center = widget->visualItemRect(candidate).center();
                // visualItemRect is relative to the viewport, while the mouse helpers take points
                // relative to the top-level window.
                return widget->viewport()->mapTo(ui_test::WidgetOf(parent), center);
            }
        }
        ADD_FAILURE() << "no row for the item";
        return {};
    }

    std::vector<std::string> Texts(HTREEITEM first) {
        std::vector<std::string> texts;
        // Starts at the given item, not at its first sibling, and gives an empty vector for a null
        // handle.
        for (HTREEITEM item = first; item != nullptr; item = tree.GetNextSiblingItem(item))
            texts.emplace_back(tree.GetItemText(item));
        return texts;
    }

    // Members are destroyed in reverse order, so the tree object goes before the parent that
    // receives its notifications.
    NotifyParent parent;
    CTreeCtrl tree;
    std::vector<HTREEITEM> roots;
};

using Strings = std::vector<std::string>;

// The roots grow as b; b d; a b d; a b c d; a b c d e. Inserting "c" after "b" shows that the
// position is honoured in the middle, and "e" after "d" that it also works at the end.
TEST_F(Tree, InsertsFirstLastAndAfterAnItem) {
    HTREEITEM b = tree.InsertItem("b");
    HTREEITEM d = tree.InsertItem("d", TVI_ROOT, TVI_LAST);
    tree.InsertItem("a", TVI_ROOT, TVI_FIRST);
    tree.InsertItem("c", TVI_ROOT, b);
    tree.InsertItem("e", TVI_ROOT, d);
    EXPECT_EQ(Texts(tree.GetRootItem()), (Strings{"a", "b", "c", "d", "e"}));
    HTREEITEM child = tree.InsertItem("b2", b);
    tree.InsertItem("b1", b, TVI_FIRST);
    tree.InsertItem("b3", b, child);
    EXPECT_EQ(Texts(tree.GetChildItem(b)), (Strings{"b1", "b2", "b3"}));
    // Five roots and three children: the count covers all levels, not just the roots.
    EXPECT_EQ(tree.GetCount(), 8u);
    // "After" must be a sibling under the same parent.
    EXPECT_EQ(tree.InsertItem("x", b, d), nullptr);
    EXPECT_EQ(tree.GetCount(), 8u);
}

TEST_F(Tree, NavigatesBetweenParentsChildrenAndSiblings) {
    Fill();
    HTREEITEM firstChild = tree.GetChildItem(roots[1]);
    struct Case {
        HTREEITEM from;
        UINT code;
        HTREEITEM expected;
    };
    // The root and caret queries need no starting item, hence the null handles. The caret is null
    // because Fill selects nothing. A root's parent is null rather than TVI_ROOT, although
    // TVI_ROOT is accepted as the starting point for TVGN_CHILD.
    const Case cases[] = {
        {nullptr, TVGN_ROOT, roots[0]},
        {roots[0], TVGN_NEXT, roots[1]},
        {roots[2], TVGN_NEXT, nullptr},
        {roots[1], TVGN_PREVIOUS, roots[0]},
        {roots[0], TVGN_PREVIOUS, nullptr},
        {roots[1], TVGN_PARENT, nullptr},
        {firstChild, TVGN_PARENT, roots[1]},
        {tree.GetNextSiblingItem(firstChild), TVGN_PREVIOUS, firstChild},
        {firstChild, TVGN_CHILD, nullptr},
        {TVI_ROOT, TVGN_CHILD, roots[0]},
        {nullptr, TVGN_CARET, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree.GetNextItem(c.from, c.code), c.expected) << c.code;
    EXPECT_EQ(std::string(tree.GetItemText(firstChild)), "p1m1");
}

TEST_F(Tree, KeepsTextsByteForByteAndDataPerItem) {
    // A file name as the system gives it: UTF-8, with bytes that do not decode.
    const std::string latin = "[0x00000004]   /opt/zi\xc3\xa9l/caf\xe9/\xff\x80\x7f";
    HTREEITEM item =
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, latin.c_str(), 0, 0, 0, 0, 42, TVI_ROOT, TVI_LAST);
    EXPECT_EQ(std::string(tree.GetItemText(item)), latin);
    EXPECT_EQ(tree.GetItemData(item), 42u);
    // The widget shows a different text from the one the item returns. The valid pair c3 a9
    // becomes one letter, the bytes e9, ff and 80 appear as written-out escapes, and 7f is valid
    // ASCII and stays. The byte-exact text therefore cannot simply be read back from the widget.
    EXPECT_EQ(Widget()->topLevelItem(0)->text(0),
              QString::fromUtf8("[0x00000004]   /opt/zi\xc3\xa9l/caf\\xe9/\\xff\\x80\x7f"));

    // A short buffer takes as much as fits and stays terminated.
    char small[6];
    TVITEMA record{};
    record.mask = TVIF_TEXT | TVIF_PARAM;
    record.hItem = item;
    record.pszText = small;
    // The size includes the terminator, so six bytes hold the five characters "[0x00" and a null.
    record.cchTextMax = sizeof small;
    ASSERT_TRUE(tree.GetItem(&record));
    EXPECT_STREQ(small, "[0x00");
    EXPECT_EQ(record.lParam, 42);

    // A long text comes back whole.
    const std::string longText(3000, 'x');
    // The mask names only the text, so the trailing 0 for the parameter is ignored and the data
    // stays 42.
    tree.SetItem(item, TVIF_TEXT, longText.c_str(), 0, 0, 0, 0, 0);
    EXPECT_EQ(std::string(tree.GetItemText(item)), longText);
    EXPECT_EQ(tree.GetItemData(item), 42u);
}

TEST_F(Tree, HandlesOfDeletedItemsNameNothing) {
    Fill();
    // Taken before the deletion, as a deleted parent can no longer be asked for its children.
    HTREEITEM child = tree.GetChildItem(roots[1]);
    ASSERT_TRUE(tree.DeleteItem(roots[1]));
    // Nine items less the root and its two children.
    EXPECT_EQ(tree.GetCount(), 6u);
    // The child's handle must die with its parent even though it was never deleted by name.
    for (HTREEITEM dead : {roots[1], child}) {
        TVITEMA record{};
        record.mask = TVIF_PARAM;
        record.hItem = dead;
        EXPECT_FALSE(tree.GetItem(&record));
        EXPECT_FALSE(tree.SetItemData(dead, 5));
        EXPECT_FALSE(tree.SelectItem(dead));
        EXPECT_FALSE(tree.DeleteItem(dead));
        EXPECT_EQ(tree.GetNextItem(dead, TVGN_NEXT), nullptr);
        // A dead parent makes the insertion fail; the item must not end up among the roots
        // instead.
        EXPECT_EQ(tree.InsertItem("orphan", dead), nullptr);
    }
    EXPECT_EQ(tree.GetNextSiblingItem(roots[0]), roots[2]);
    // New items never take an old handle.
    HTREEITEM fresh = tree.InsertItem("fresh");
    EXPECT_NE(fresh, roots[1]);
    EXPECT_NE(fresh, child);

    // Nor does another tree accept this one's handles.
    CTreeCtrl other;
    ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE, kTreeRect, &parent, 7));
    // The same handle yields 100 in the first tree, so 0 shows that this tree did not resolve it.
    EXPECT_EQ(other.GetItemData(roots[0]), 0u);
    EXPECT_EQ(other.GetNextItem(roots[0], TVGN_NEXT), nullptr);

    ASSERT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_EQ(tree.GetRootItem(), nullptr);
    EXPECT_EQ(tree.GetItemData(roots[0]), 0u);
}

TEST_F(Tree, SelectItemNotifiesWithOldAndNewItems) {
    Fill();
    HTREEITEM child = tree.GetChildItem(roots[2]);
    ASSERT_TRUE(tree.SelectItem(roots[0]));
    ASSERT_TRUE(tree.SelectItem(child));
    tree.SelectItem(child); // no change, no notification
    EXPECT_EQ(tree.GetSelectedItem(), child);
    // Three calls give two records. Each record's old item is the previous one's new item, with
    // its data, and a selection made by a call is reported as TVC_UNKNOWN.
    EXPECT_EQ(parent.records,
              (std::vector<NotifyRecord>{
                  {TVN_SELCHANGED, TVC_UNKNOWN, nullptr, 0, roots[0], 100, roots[0]},
                  {TVN_SELCHANGED, TVC_UNKNOWN, roots[0], 100, child, 0, child}}));
    // Selecting a child shows it, its parent expanded.
    EXPECT_TRUE(Widget()->topLevelItem(2)->isExpanded());
}

TEST_F(Tree, DeletingTheCaretNeverReportsTheDeletedItem) {
    Fill();
    tree.SelectItem(roots[1]);
    parent.records.clear();
    tree.DeleteItem(roots[1]);
    // Stops the test here on a wrong count, since the next line indexes the vector.
    ASSERT_EQ(parent.records.size(), 1u);
    const NotifyRecord& record = parent.records[0];
    EXPECT_EQ(record.oldItem, nullptr);
    // Which item takes over the caret is left open; the notification and the tree only have to
    // agree on it.
    EXPECT_EQ(record.newItem, tree.GetSelectedItem());
    EXPECT_EQ(record.caret, record.newItem);
    // This ends the life of the element that record refers to, so record must not be used below.
    parent.records.clear();
    // Six items go, but the parent hears once, with null on both sides and a null caret.
    tree.DeleteAllItems();
    EXPECT_EQ(parent.records, (std::vector<NotifyRecord>{
                                  {TVN_SELCHANGED, TVC_UNKNOWN, nullptr, 0, nullptr, 0, nullptr}}));
}

TEST_F(Tree, MouseSelectsOnPressAndReportsTheClickOnRelease) {
    Fill();
    const QPoint point = PointOf(roots[1]);
    ui_test::Press(parent, point);
    // No release has been sent yet, so the selection must already be reported by the press alone.
    EXPECT_EQ(parent.records, (std::vector<NotifyRecord>{{TVN_SELCHANGED, TVC_BYMOUSE, nullptr, 0,
                                                          roots[1], 101, roots[1]}}));
    ui_test::Release(parent, point);
    ASSERT_EQ(parent.records.size(), 2u);
    // The item fields are empty because OnNotify fills them only for TVN_SELCHANGED; the caret
    // tells which item was clicked.
    EXPECT_EQ(parent.records[1], (NotifyRecord{NM_CLICK, 0, nullptr, 0, nullptr, 0, roots[1]}));

    // A click on the item already selected moves nothing and is still reported.
    parent.records.clear();
    ui_test::Click(parent, point);
    EXPECT_EQ(parent.records,
              (std::vector<NotifyRecord>{{NM_CLICK, 0, nullptr, 0, nullptr, 0, roots[1]}}));
}

TEST_F(Tree, ArrowKeysMoveTheCaretAndNotify) {
    Fill();
    tree.SelectItem(roots[0]);
    parent.records.clear();
    // The roots are collapsed, so two Downs go from the first root to the third without stopping
    // at children.
    QTest::keyClick(Widget(), Qt::Key_Down);
    QTest::keyClick(Widget(), Qt::Key_Down);
    // Right opens the item's children, a second Right enters them.
    QTest::keyClick(Widget(), Qt::Key_Right);
    QTest::keyClick(Widget(), Qt::Key_Right);
    HTREEITEM child = tree.GetChildItem(roots[2]);
    // Four keys give three records: the first Right only expands and leaves the caret where it is.
    EXPECT_EQ(parent.records,
              (std::vector<NotifyRecord>{
                  {TVN_SELCHANGED, TVC_BYKEYBOARD, roots[0], 100, roots[1], 101, roots[1]},
                  {TVN_SELCHANGED, TVC_BYKEYBOARD, roots[1], 101, roots[2], 102, roots[2]},
                  {TVN_SELCHANGED, TVC_BYKEYBOARD, roots[2], 102, child, 0, child}}));
    EXPECT_EQ(tree.GetParentItem(tree.GetSelectedItem()), roots[2]);
}

// Uses the window class by name and raw messages, with no CTreeCtrl object attached, to show that
// the behaviour belongs to the window and not to the wrapper.
TEST(TreeWithoutObject, AnswersMessagesAndNotifiesItsParent) {
    NotifyParent parent;
    ui_test::CreateTopLevel(parent, kTopRect);
    HWND bare = CreateWindowExA(0, "SysTreeView32", "Tree1", WS_CHILD | WS_VISIBLE, 10, 10, 300,
                                200, parent.m_hWnd, kTreeId, nullptr);
    ASSERT_NE(bare, nullptr);
    parent.tree = bare;
    TVINSERTSTRUCTA insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<LPSTR>("root");
    insert.item.lParam = 7;
    // The message's result is the new item's handle, or null on failure.
    const auto root = reinterpret_cast<HTREEITEM>(
        ::SendMessageA(bare, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(::SendMessageA(bare, TVM_GETNEXTITEM, TVGN_ROOT, 0), reinterpret_cast<LRESULT>(root));
    EXPECT_EQ(::SendMessageA(bare, TVM_GETCOUNT, 0, 0), 1);
    EXPECT_TRUE(::SendMessageA(bare, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root)));
    EXPECT_EQ(parent.records, (std::vector<NotifyRecord>{
                                  {TVN_SELCHANGED, TVC_UNKNOWN, nullptr, 0, root, 7, root}}));
}

TEST_F(Tree, ExpandAndCollapseByMessage) {
    Fill();
    QTreeWidgetItem* item = Widget()->topLevelItem(0);
    EXPECT_FALSE(item->isExpanded());
    EXPECT_TRUE(tree.Expand(roots[0], TVE_EXPAND));
    EXPECT_TRUE(item->isExpanded());
    EXPECT_TRUE(tree.Expand(roots[0], TVE_COLLAPSE));
    EXPECT_FALSE(item->isExpanded());
    // Toggling starts from the collapsed state left by the previous step, so it must expand.
    EXPECT_TRUE(tree.Expand(roots[0], TVE_TOGGLE));
    EXPECT_TRUE(item->isExpanded());
    EXPECT_TRUE(Widget()->rootIsDecorated());
    EXPECT_TRUE(Widget()->isHeaderHidden());
}

} // namespace

namespace {

// Pixels of the branch area left of an item's row that are not the tree's background: its
// lines (a child has no button to draw there).
int BranchPixels(QTreeWidget* widget, QTreeWidgetItem* item) {
    const QImage picture =
        widget->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The row starts after its indentation, so the columns from 0 up to row.left() are the branch
    // area. QRect's bottom is the last row inside, hence the inclusive loop over y. Alpha is
    // forced to opaque on both sides so that only colour decides.
    const QRect row = widget->visualItemRect(item);
    const QRgb background = widget->palette().color(QPalette::Base).rgb();
    int drawn = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = 0; x < row.left(); ++x)
            drawn += (picture.pixel(x, y) | 0xFF000000u) != (background | 0xFF000000u) ? 1 : 0;
    }
    return drawn;
}

TEST(TreeLines, DrawnWithHasLinesOnly) {
    for (const bool lines : {true, false}) {
        // Declared inside the loop, so each pass builds new windows and nothing drawn with one
        // style carries over.
        CWnd parent;
        ui_test::CreateTopLevel(parent, kTopRect);
        CTreeCtrl tree;
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT |
                                    (lines ? TVS_HASLINES : 0),
                                kTreeRect, &parent, kTreeId));
        HTREEITEM root = tree.InsertItem("p0");
        tree.InsertItem("p0m1", root);
        tree.InsertItem("p0m2", root);
        tree.InsertItem("p1");
        // Without this the children have no row, and visualItemRect would give nothing to measure.
        tree.Expand(root, TVE_EXPAND);
        auto* widget = qobject_cast<QTreeWidget*>(ui_test::WidgetOf(tree));
        ASSERT_NE(widget, nullptr);
        QTreeWidgetItem* first = widget->topLevelItem(0)->child(0);
        QTreeWidgetItem* last = widget->topLevelItem(0)->child(1);
        if (lines) {
            // Across to the child and down past it; the last child's line ends at its middle.
            EXPECT_GT(BranchPixels(widget, first), BranchPixels(widget, last)) << lines;
            EXPECT_GT(BranchPixels(widget, last), 0);
        } else {
            // TVS_HASBUTTONS is set in this pass too, so zero here shows that the button style
            // alone draws nothing beside a child.
            EXPECT_EQ(BranchPixels(widget, first), 0);
            EXPECT_EQ(BranchPixels(widget, last), 0);
        }
    }
}

} // namespace
