// The list view in owner-data mode: the parent holds the rows and is asked for
// the texts of those in view only; selection, header clicks and the changes of
// the row count reach it as notifications.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTreeView>

#include "control_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_ctrl.h"
#include "ui_test_support.h"

namespace {

using namespace control_test;

constexpr int kRows = 65000;
constexpr int kColumns = 12;

class OwnerDataDialog : public CDialog {
public:
    OwnerDataDialog() : CDialog(kControlsDialog) {}
    CListCtrl list;
    // Counts the requests and not the rows: each cell asked for adds at least one, and asking
    // again adds more.
    long asked = 0;
    // Starts below the first row, so that a request for row 0 already raises it.
    int highestRowAsked = -1;
    // Added to each text given out. Changing it shows whether a text was asked for again or came
    // from something kept.
    std::string suffix;
    std::vector<std::string> log;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kList, list); }
    BOOL OnInitDialog() override {
        // The base class goes first, since the list must be attached to its window before columns
        // can be added.
        CDialog::OnInitDialog();
        for (int column = 0; column < kColumns; ++column) {
            char heading[16];
            std::snprintf(heading, sizeof heading, "C%d", column);
            list.InsertColumn(column, heading, LVCFMT_LEFT, 40);
        }
        // Only the number of rows is handed over. Their texts come later, through OnGetDispInfo.
        list.SetItemCountEx(kRows);
        return TRUE;
    }
    void OnGetDispInfo(NMHDR* header, LRESULT*) {
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
        ++asked;
        highestRowAsked = std::max(highestRowAsked, info->item.iItem);
        // The text is written straight into the list's buffer and cut to the size given with it. A
        // request that does not want text is counted but leaves the buffer alone.
        if ((info->item.mask & LVIF_TEXT) != 0)
            std::snprintf(info->item.pszText, static_cast<std::size_t>(info->item.cchTextMax),
                          "r%d c%d%s", info->item.iItem, info->item.iSubItem, suffix.c_str());
    }
    // The word comes from the new state alone, so one click that moves the selection gives two
    // entries, one for the row left and one for the row chosen.
    void OnItemChanged(NMHDR* header, LRESULT*) {
        const auto* notice = reinterpret_cast<NMLISTVIEW*>(header);
        log.push_back("row " + std::to_string(notice->iItem) +
                      ((notice->uNewState & LVIS_SELECTED) != 0 ? " selected" : " deselected"));
    }
    void OnColumnClick(NMHDR* header, LRESULT*) {
        log.push_back("column " + std::to_string(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(OwnerDataDialog, CDialog)
ON_NOTIFY(LVN_GETDISPINFO, kList, &OwnerDataDialog::OnGetDispInfo)
ON_NOTIFY(LVN_ITEMCHANGED, kList, &OwnerDataDialog::OnItemChanged)
ON_NOTIFY(LVN_COLUMNCLICK, kList, &OwnerDataDialog::OnColumnClick)
END_MESSAGE_MAP()

class OwnerDataList : public ShownDialog<OwnerDataDialog> {
protected:
    // The first paint is forced here, so the requests it causes have been made before a test looks
    // at the counters.
    void SetUp() override {
        ShownDialog::SetUp();
        Paint();
    }
    void Paint() {
        ui_test::ProcessEvents();
        // repaint() draws at once, where update() would only put a paint event in the queue.
        View()->viewport()->repaint();
    }
    QTreeView* View() { return qobject_cast<QTreeView*>(ui_test::WidgetOf(dialog.list)); }
    // What the row shows in a column, as drawn.
    std::string Shown(int row, int column) {
        // This goes through the model, which asks the dialog for the text. It therefore raises the
        // counters as painting does.
        return View()->model()->index(row, column).data().toString().toStdString();
    }
    // A point in the dialog's client area over a widget's local point.
    QPoint InDialog(QWidget* widget, QPoint local) {
        // The widget may lie several levels below the dialog, so the point goes by way of screen
        // coordinates.
        const QPoint screen = widget->mapToGlobal(local);
        CPoint point(screen.x(), screen.y());
        dialog.ScreenToClient(&point);
        return QPoint(point.x, point.y);
    }
    void ClickRow(int row) {
        // The rectangle is in the viewport's coordinates and is empty for a row out of view, so
        // the row must be in view.
        const QRect cell = View()->visualRect(View()->model()->index(row, 0));
        ui_test::Click(dialog, InDialog(View()->viewport(), cell.center()));
    }
};

TEST_F(OwnerDataList, OnlyTheRowsInViewAreAskedFor) {
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(dialog.list.GetItemCount(), kRows);
    EXPECT_GT(dialog.asked, 0);
    // The limits below are built on the page size, as it depends on font and style. With 10 rows
    // to a page fewer than 4 * 12 * 12 = 576 requests are allowed.
    const int perPage = dialog.list.GetCountPerPage();
    ASSERT_GT(perPage, 0);
    // A few cells per row in view, never the 780,000 of the whole list.
    EXPECT_LT(dialog.asked, 4L * (perPage + 2) * kColumns);
    EXPECT_LE(dialog.highestRowAsked, perPage + 1);
    EXPECT_EQ(Shown(1, 2), "r1 c2");

    // A text asked for by the program is asked of the parent too.
    EXPECT_EQ(std::string(dialog.list.GetItemText(kRows - 1, kColumns - 1)), "r64999 c11");

    // FALSE asks for the whole row to be in view, not just a part of it.
    dialog.list.EnsureVisible(60000, FALSE);
    Paint();
    EXPECT_GE(dialog.highestRowAsked, 60000);
    EXPECT_LE(dialog.list.GetTopIndex(), 60000);
    EXPECT_GT(dialog.list.GetTopIndex() + perPage + 1, 60000);
}

TEST_F(OwnerDataList, ClicksAndSetItemStateChangeTheSelectionAndTellTheParent) {
    ClickRow(2);
    EXPECT_EQ(dialog.list.GetNextItem(-1, LVNI_SELECTED), 2);
    ClickRow(4);
    EXPECT_EQ(dialog.list.GetNextItem(-1, LVNI_SELECTED), 4);
    // The search starts after row 4, so -1 means that no later row is selected.
    EXPECT_EQ(dialog.list.GetNextItem(4, LVNI_SELECTED), -1);
    EXPECT_EQ(dialog.list.GetItemState(4, LVIS_SELECTED | LVIS_FOCUSED),
              LVIS_SELECTED | LVIS_FOCUSED);

    // Row -1 stands for all rows. Clearing the state this way gives the "row 4 deselected" entry
    // in the log.
    dialog.list.SetItemState(-1, 0, LVIS_SELECTED);
    // The row is far out of view, so selecting it can't depend on its having been drawn.
    dialog.list.SetItemState(40000, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(dialog.list.GetNextItem(-1, LVNI_SELECTED), 40000);
    EXPECT_EQ(dialog.list.GetNextItem(-1, LVNI_FOCUSED), 40000);
    EXPECT_EQ(dialog.list.GetSelectedCount(), 1u);
    EXPECT_EQ(dialog.log,
              (std::vector<std::string>{"row 2 selected", "row 2 deselected", "row 4 selected",
                                        "row 4 deselected", "row 40000 selected"}));
}

TEST_F(OwnerDataList, AHeaderClickNamesItsColumn) {
    QHeaderView* header = View()->header();
    for (int column : {0, 2}) {
        // The middle of the section keeps the click clear of its borders, where a press would
        // start a change of width instead.
        const int middle =
            header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        ui_test::Click(dialog, InDialog(header->viewport(), QPoint(middle, header->height() / 2)));
    }
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"column 0", "column 2"}));
}

TEST_F(OwnerDataList, ANewCountKeepsTheRowsLeftAndRedrawAsksAgain) {
    // Row 5 is below the new count of 10, so its selection must outlast the change.
    dialog.list.SetItemState(5, LVIS_SELECTED, LVIS_SELECTED);
    dialog.list.SetItemCountEx(10);
    EXPECT_EQ(dialog.list.GetItemCount(), 10);
    EXPECT_EQ(dialog.list.GetNextItem(-1, LVNI_SELECTED), 5);

    dialog.suffix = " new";
    // The new suffix changes only what the dialog would answer. The list has no way to know of it
    // until it is told to redraw; both ends of the range are included.
    dialog.list.RedrawItems(0, 9);
    Paint();
    EXPECT_EQ(Shown(3, 0), "r3 c0 new");
    dialog.list.SetItemCountEx(20, 0);
    EXPECT_EQ(dialog.list.GetItemCount(), 20);
    // Row 15 did not exist under the count of 10, so its text shows that the new count took
    // effect.
    EXPECT_EQ(Shown(15, 1), "r15 c1 new");

    // No row of its own to insert, set or delete.
    EXPECT_EQ(dialog.list.InsertItem(0, "stored"), -1);
    EXPECT_FALSE(dialog.list.SetItemText(0, 0, "stored"));
    EXPECT_FALSE(dialog.list.DeleteItem(0));
    // Unlike the deletion of a single row, this works here, because it comes down to a count of 0.
    dialog.list.DeleteAllItems();
    EXPECT_EQ(dialog.list.GetItemCount(), 0);
}

} // namespace
