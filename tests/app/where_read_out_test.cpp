// What a page is in its file, in the windows, over this test's own process: the read-out
// over the page of one of its functions says "(symbols loading)" until the tables are
// read on a worker thread, then names the function; the information box names it too, and
// so does Find's Where column for a hit in a constant of the test's own.
#include <chrono>
#include <string>
#include <thread>

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include "app/find_dialog.h"
#include "inventory/address_windows.h"
#include "main_dialog_fixture.h"
#include "platform/ui/tool_tip.h"
#include "res/resource_ids.h"
#include "ui_test_support.h"

// At the start of a page of its own, so that the page's first byte is the function's.
extern "C" __attribute__((noinline, aligned(4096))) int MemscapeWhereProbe(int x) {
    return x * 7 + 3;
}

namespace {

using namespace std::chrono_literals;

// Found by Find in the test's own constants; its name is a C++ one, which the column
// writes as the source does.
const char kProbeText[] = "memscape-where-probe-5d1c";

std::string LastLine(const std::string& text) {
    return text.substr(text.rfind('\n') + 1);
}

std::string ExecutableName() {
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string full(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return full.substr(full.rfind('/') + 1);
}

class WhereInTheWindows : public MainDialogFixture {
protected:
    void SetUp() override {
        Open();
        ASSERT_TRUE(SelectProcessById(static_cast<DWORD>(getpid())));
    }

    // Shows the window that holds the address; its offset in that window.
    DWORD ShowWindowOf(ULONGLONG address) {
        dialog->Document().ShowWindowOf(address);
        EXPECT_EQ(dialog->Shown().window, WindowBaseOf(address));
        return static_cast<DWORD>(address - dialog->Shown().window);
    }

    const ULONGLONG function = reinterpret_cast<ULONGLONG>(&MemscapeWhereProbe);
};

TEST_F(WhereInTheWindows, TheReadOutNamesTheFunctionOnceItsTablesAreLoaded) {
    const DWORD offset = ShowWindowOf(function);
    // Nothing of this process was asked before: its tables load now.
    const std::string file = ExecutableName();
    EXPECT_EQ(LastLine(dialog->DescribePage(offset)), file + ": (symbols loading)");
    ShowPage(offset);
    ui_test::Move(*dialog, PageCellPoint(offset) + QPoint(1, 0));
    ui_test::Move(*dialog, PageCellPoint(offset));
    ASSERT_TRUE(QTest::qWaitFor([] { return !ToolTipTextShown().empty(); }, 30000));
    const std::string expected = file + ": .text, MemscapeWhereProbe";
    EXPECT_TRUE(QTest::qWaitFor([&] { return LastLine(ToolTipTextShown()) == expected; }, 30000))
        << ToolTipTextShown();
    // Its line follows the name of the mapping, which the read-out gave before.
    EXPECT_NE(ToolTipTextShown().find("/" + file + "\n" + expected), std::string::npos);

    // The information box of a right click on the page ends with the same line.
    std::string box;
    ui_test::WhenModalShown([&](QWidget*) {
        if (QMessageBox* shown = ui_test::OpenMessageBox()) {
            box = ui_test::MessageBoxText(shown);
            ui_test::CloseMessageBox(shown);
        }
    });
    ui_test::Press(*dialog, PageCellPoint(offset), Qt::RightButton);
    ui_test::Release(*dialog, PageCellPoint(offset), Qt::RightButton);
    EXPECT_EQ(LastLine(box), " " + expected);
}

TEST_F(WhereInTheWindows, FindsWhereColumnNamesTheConstantAHitIsIn) {
    const ULONGLONG constant = reinterpret_cast<ULONGLONG>(kProbeText);
    ShowWindowOf(constant);
    ui_test::Key(*dialog, Qt::Key_F, Qt::ControlModifier);
    CFindDialog* find = dialog->GetFindDialog();
    ASSERT_NE(find, nullptr);
    auto* edit = qobject_cast<QLineEdit*>(ui_test::WidgetOf(*find->GetDlgItem(IDC_FIND_PATTERN)));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QString::fromLatin1(kProbeText));
    ui_test::Click(*find, ui_test::CentreOf(*find, *find->GetDlgItem(IDC_FIND_START)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !find->IsSearching(); }, 30000));
    ui_test::ProcessEvents();

    // The pattern's copies in this process's heap are hits too: the one of the constant is
    // found by its address.
    int row = -1;
    for (std::size_t i = 0; i < find->Hits().Count(); ++i) {
        if (find->Hits().Address(i) == constant)
            row = static_cast<int>(i);
    }
    ASSERT_GE(row, 0) << find->StatusText();
    // Asking for the cell begins the load; the list is drawn again once it is done.
    find->m_results.GetItemText(row, CFindDialog::kWhereColumn);
    ASSERT_TRUE(QTest::qWaitFor([this] { return SymbolsSettled(); }, 30000));
    EXPECT_EQ(std::string(find->m_results.GetItemText(row, CFindDialog::kWhereColumn)),
              ExecutableName() + ": .rodata, (anonymous namespace)::kProbeText");
}

} // namespace
