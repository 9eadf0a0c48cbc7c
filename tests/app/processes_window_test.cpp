// The Processes window on this machine's processes: it opens from the View menu beside the
// main dialog, reads on a worker thread, shows a helper's row, sorts with the arrow shown,
// groups, filters, reads again on F5 and only while open, and shows the chosen process in the
// map and the tree.
#include <chrono>
#include <random>
#include <string>

#include <QHeaderView>
#include <QTreeView>

#include "main_dialog_fixture.h"
#include "res/resource_ids.h"
#include "tests/helpers/helper_process.h"
#include "ui_test_support.h"

namespace {

// Drives the Processes window through the messages and keys a user would cause, and checks both
// its model and the Qt widgets that show it. SetUp starts a helper process with a random tag among
// its arguments, then opens the main dialog; the tests find the helper by pid or by that tag.
// Reading runs on a worker thread, so a test must wait with WaitRead after opening the window or
// asking for a new read, before it looks at rows. The other processes are whatever this machine
// runs, so most checks compare order, presence or counts and not exact sizes.
class ProcessesWindowTest : public MainDialogFixture {
protected:
    void SetUp() override {
        // The tag is random so that filtering by it finds this test's helper and not one that
        // another run has started.
        std::random_device random;
        m_tag = "memscape-window-" + std::to_string(random());
        ASSERT_TRUE(helper.Start(MEMSCAPE_MEMORY_HELPER, {m_tag})) << helper.Error();
        Open();
    }

    // SendMessage returns after the command is handled, so the window can be asked for at once;
    // its rows come later, from the worker thread, hence the wait.
    CProcessesWindow& OpenProcesses() {
        dialog->SendMessage(WM_COMMAND, ID_VIEW_PROCESSES, 0);
        CProcessesWindow* window = dialog->GetProcessesWindow();
        EXPECT_NE(window, nullptr);
        WaitRead(*window);
        return *window;
    }

    // Keeps events running for up to five seconds while the read goes on, then handles those still
    // queued at its end. A read that takes longer fails the last check.
    static void WaitRead(CProcessesWindow& window) {
        ui_test::ProcessEventsUntil([&window] { return !window.IsLoading(); },
                                    std::chrono::milliseconds(5000));
        ui_test::ProcessEvents();
        EXPECT_FALSE(window.IsLoading());
    }

    static QTreeView* View(CProcessesWindow& window) {
        return qobject_cast<QTreeView*>(ui_test::WidgetOf(window.m_table));
    }

    // Takes the text from the view's own model and not from m_model, so it is what the user sees.
    static std::string Shown(CProcessesWindow& window, int row, int column) {
        return View(window)->model()->index(row, column).data().toString().toStdString();
    }

    // The row on show of the process, or -1.
    static int RowOf(CProcessesWindow& window, DWORD pid) {
        // The model's row number is also used as the row in the view, which holds as long as both
        // keep the same order.
        const auto row = window.m_model.RowOfProcess(pid);
        return row ? static_cast<int>(*row) : -1;
    }

    HelperProcess helper;
    std::string m_tag;
};

TEST_F(ProcessesWindowTest, OpensBesideTheDialogAndShowsEveryProcessWithItsSizes) {
    CProcessesWindow& window = OpenProcesses();
    EXPECT_TRUE(window.IsWindowVisible());
    CRect main, own;
    dialog->GetWindowRect(&main);
    window.GetWindowRect(&own);
    // Beside it where the screen has room; on a small screen, over as little of it as
    // goes: less than its own area, which it would cover opened on top of it.
    const int width = std::min(own.right, main.right) - std::max(own.left, main.left);
    const int height = std::min(own.bottom, main.bottom) - std::max(own.top, main.top);
    // A negative width or height means the two windows are apart in that direction. Both signs are
    // tested because two negative values would multiply to a positive area. With main ending at
    // 800 and own starting at 816, the width is -16 and nothing is covered.
    const long covered = width > 0 && height > 0 ? long(width) * height : 0;
    EXPECT_LT(covered, long(own.Width()) * own.Height());
    // No overlap is demanded just where the window fits to the right of the dialog with 16 pixels
    // to spare: a dialog ending at 800 and a window 600 wide need a screen of 1416.
    if (GetSystemMetrics(SM_CXSCREEN) >= main.right + own.Width() + 16) {
        EXPECT_EQ(covered, 0);
    }

    ASSERT_GT(window.m_model.RowCount(), 1u);
    EXPECT_EQ(window.m_table.GetItemCount(), static_cast<int>(window.m_model.RowCount()));
    const int row = RowOf(window, static_cast<DWORD>(helper.Pid()));
    ASSERT_GE(row, 0);
    const auto& columns = window.m_model.Columns();
    EXPECT_EQ(Shown(window, row, 0), std::to_string(helper.Pid()));
    EXPECT_NE(Shown(window, row, static_cast<int>(*window.m_model.ColumnOf("program"))).find(m_tag),
              std::string::npos);
    // The helper's size varies from run to run, so the test asks for some value and not a certain
    // one.
    EXPECT_FALSE(Shown(window, row, static_cast<int>(*window.m_model.ColumnOf("uss_kb"))).empty());
    EXPECT_EQ(columns.size(), 9u);
    const std::string totals(window.m_totals.GetWindowTextLength() + 1, '\0');
    window.m_totals.GetWindowText(const_cast<char*>(totals.data()), int(totals.size()));
    EXPECT_NE(totals.find("MemAvailable"), std::string::npos) << totals;
}

TEST_F(ProcessesWindowTest, SortsByAHeaderWithTheArrowShownAndGroupsAndFilters) {
    CProcessesWindow& window = OpenProcesses();
    QHeaderView* header = View(window)->header();
    const int pss = static_cast<int>(*window.m_model.ColumnOf("pss_kb"));
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), pss);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // The notification a list control sends its parent when a header is clicked, built by hand and
    // sent directly. The same structure serves for the second click, which turns the order round.
    NMLISTVIEW click{};
    click.hdr = {window.m_table.m_hWnd, IDC_PROCESSES_TABLE, LVN_COLUMNCLICK};
    click.iSubItem = 0;
    window.SendMessage(WM_NOTIFY, IDC_PROCESSES_TABLE, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder) << "sizes and ids largest first";
    window.SendMessage(WM_NOTIFY, IDC_PROCESSES_TABLE, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Compared as numbers, since as text "10" would come before "9". Pids are unique, so the order
    // is strict.
    EXPECT_LT(std::stoul(Shown(window, 0, 0)), std::stoul(Shown(window, 1, 0)));

    window.m_filter.SetWindowText(m_tag.c_str());
    ui_test::ProcessEvents();
    EXPECT_EQ(window.m_table.GetItemCount(), 1);

    window.CheckRadioButton(IDC_PROCESSES_BY_PROCESS, IDC_PROCESSES_BY_PROGRAM,
                            IDC_PROCESSES_BY_USER);
    // CheckRadioButton changes the buttons without telling the window, so the click is sent as
    // well; without it the grouping would stay by process.
    window.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PROCESSES_BY_USER, BN_CLICKED), 0);
    EXPECT_EQ(window.m_model.Grouping(), ProcessGrouping::User);
    // Each grouping has its own columns, so the header must be built anew to match the model.
    EXPECT_EQ(header->count(), static_cast<int>(window.m_model.Columns().size()));
    EXPECT_EQ(window.m_table.GetItemCount(), 0) << "the filter stays: no user is the tag";
    window.m_filter.SetWindowText("");
    ui_test::ProcessEvents();
    ASSERT_GE(window.m_table.GetItemCount(), 1);
    EXPECT_EQ(header->model()->headerData(1, Qt::Horizontal).toString(), "Processes");
}

TEST_F(ProcessesWindowTest, F5ReadsAgainAndAClosedWindowReadsNothing) {
    CProcessesWindow& window = OpenProcesses();
    HelperProcess later;
    // Started after the first read, with the same tag, so it has no row until the window reads
    // again.
    ASSERT_TRUE(later.Start(MEMSCAPE_MEMORY_HELPER, {m_tag})) << later.Error();
    EXPECT_LT(RowOf(window, static_cast<DWORD>(later.Pid())), 0);
    ui_test::Key(window, Qt::Key_F5);
    // Checked before WaitRead runs events: the key has begun a read whose result is not in yet.
    EXPECT_TRUE(window.IsLoading());
    WaitRead(window);
    EXPECT_GE(RowOf(window, static_cast<DWORD>(later.Pid())), 0);

    // Closing hides the window and does not destroy it, so the reference can still be used below
    // to show that Refresh starts no read while it is hidden.
    window.SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(window.IsWindowVisible());
    window.Refresh();
    EXPECT_FALSE(window.IsLoading());
}

TEST_F(ProcessesWindowTest, ChoosingARowShowsThatProcessInTheMap) {
    CProcessesWindow& window = OpenProcesses();
    const int row = RowOf(window, static_cast<DWORD>(helper.Pid()));
    ASSERT_GE(row, 0);
    window.m_table.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ui_test::ProcessEvents();
    // An index into the dialog's process table, not a pid; the entry has to be looked up before it
    // can be compared with the helper.
    const LONG shown = dialog->Shown().process;
    ASSERT_GE(shown, 0);
    const ProcessEntry* entry = dialog->m_processTable.GetProcessEntry(shown);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_processId, static_cast<DWORD>(helper.Pid()));
    // The process tree follows: its item is the one selected.
    const HTREEITEM selected = dialog->m_processTree.GetSelectedItem();
    ASSERT_NE(selected, nullptr);
    // Tree items carry the same table index as their data, so the two can be compared directly.
    EXPECT_EQ(static_cast<LONG>(dialog->m_processTree.GetItemData(selected)), shown);
}

} // namespace
