// The 64-bit tool: address windows above the lowest 4 GB, Refresh, the hover
// read-out and the command line.
#include <cstdio>
#include <string>
#include <vector>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include "app/command_line.h"
#include "command_line_run.h"
#include "main_dialog_fixture.h"
#include "platform/ui/menu.h"
#include "platform/ui/tool_tip.h"
#include "res/resource_ids.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"
#include "ui_test_support.h"

namespace {

// Drives the main dialog through 4 GB address windows, where a full address is the window's base
// plus a 32-bit offset. Part of the tests start real helper processes with known mappings, others
// fill a fake process list, and the command line tests parse arguments or run the program. A
// helper or fake process must exist before the dialog opens, or it is not listed until a refresh.
// Most checks compare menu items, dump labels and hover texts with the 18-character form built
// here, and page flags with those the helper layout promises.
std::string Hex16(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", value);
    return text;
}

// The texts of the View menu's Address Window items as a person sees them.
std::vector<std::string> WindowItems(CMainDialog& dialog) {
    std::vector<std::string> texts;
    for (QMenu* menu : ui_test::WidgetOf(dialog)->findChildren<QMenu*>()) {
        if (menu->title() != "&Address Window")
            continue;
        emit menu->aboutToShow();
        QList<QAction*> actions = menu->actions();
        // Whole Process and the line under it come before the windows.
        if (!actions.empty() && actions.front()->text() == "&Whole Process")
            actions.remove(0, std::min<qsizetype>(2, actions.size()));
        for (QAction* action : actions)
            texts.push_back((action->isChecked() ? "* " : "  ") + action->text().toStdString());
    }
    return texts;
}

class HelperWindows : public MainDialogFixture {
protected:
    void SetUp() override {
        // Started before Open(), so that the first listing already holds it. A failed assertion in
        // SetUp also keeps the test body from running.
        ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
        Open();
        ASSERT_TRUE(SelectHelper());
    }

    // These cases are of 4 GB windows: the helper is shown through its lowest one.
    bool SelectHelper() { return SelectProcessInLowestWindow(static_cast<DWORD>(helper.Pid())); }

    // Chooses the Address Window item whose text begins with the base.
    void ChooseWindow(unsigned long long base) {
        const std::vector<std::string> items = WindowItems(*dialog);
        // The place in the menu is also the command's offset from ID_ADDRESS_WINDOW_FIRST, so this
        // works only while items and commands keep the same order.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].find(Hex16(base)) == 2) {
                dialog->SendMessage(WM_COMMAND, ID_ADDRESS_WINDOW_FIRST + static_cast<UINT>(i));
                return;
            }
        }
        ADD_FAILURE() << "no item for " << Hex16(base);
    }

    HelperProcess helper;
};

TEST_F(HelperWindows, MenuListsTheLowestWindowAndTheHelpersHighOne) {
    const std::vector<std::string> items = WindowItems(*dialog);
    ASSERT_GE(items.size(), 2u);
    // Twenty characters are the mark and the address: the lowest window comes first and is
    // checked, being the one on show.
    EXPECT_EQ(items[0].substr(0, 20), "* " + Hex16(0));
    bool high = false;
    for (const std::string& item : items)
        high = high || item.find(Hex16(HELPER_HIGH_WINDOW)) == 2;
    EXPECT_TRUE(high);
}

// The page on show stays where the frame is: another window dumps it anew, as it is there.
TEST_F(HelperWindows, AnotherWindowShowsThePageOnShowAnew) {
    const DWORD offset = static_cast<DWORD>(kHelperRegions[0].address);
    ShowPage(offset);
    ui_test::Click(*dialog, PageCellPoint(offset));
    char low[16];
    std::snprintf(low, sizeof low, "0x%08x", offset);
    ASSERT_EQ(ListColumn(0).size(), 256u);
    EXPECT_EQ(ListColumn(0).front(), low);

    ChooseWindow(HELPER_HIGH_WINDOW);
    const std::vector<std::string> rows = ListColumn(0);
    ASSERT_EQ(rows.size(), 256u);
    EXPECT_EQ(rows.front(), Hex16(HELPER_HIGH_WINDOW + offset));
    EXPECT_EQ(Indicators(), dialog->m_addressMap.GetPageFlagsAt(offset));
    EXPECT_EQ(dialog->m_addressMap.GetSelectedAddress(), offset);
}

TEST_F(HelperWindows, HighWindowShowsItsCopiesThroughTheSameOffsets) {
    std::vector<PageFlags> low;
    // Taken while window 0 is still on show. Regions marked wideOnly are stored too, so that
    // low[i] keeps matching kHelperRegions[i] when the loop below skips them.
    for (const HelperRegion& region : kHelperRegions)
        low.push_back(dialog->m_addressMap.GetPageFlagsAt(static_cast<DWORD>(region.address)));

    ChooseWindow(HELPER_HIGH_WINDOW);
    EXPECT_EQ(dialog->m_processTable.GetAddressWindow(), HELPER_HIGH_WINDOW);
    const std::vector<std::string> items = WindowItems(*dialog);
    // Holds in both directions: the high window has the check mark and no other item does.
    for (const std::string& item : items)
        EXPECT_EQ(item[0] == '*', item.find(Hex16(HELPER_HIGH_WINDOW)) == 2) << item;

    for (std::size_t i = 0; i < std::size(kHelperRegions); ++i) {
        if (kHelperRegions[i].wideOnly)
            continue;
        EXPECT_EQ(
            dialog->m_addressMap.GetPageFlagsAt(static_cast<DWORD>(kHelperRegions[i].address)),
            low[i])
            << i;
    }
    // The dump reads the copy and names its rows in full.
    const DWORD offset = static_cast<DWORD>(kHelperRegions[0].address);
    dialog->ShowPageContents(offset);
    const auto labels = ListColumn(0);
    ASSERT_EQ(labels.size(), 256u);
    EXPECT_EQ(labels[0], Hex16(HELPER_HIGH_WINDOW + offset));
    // A row shows 16 bytes, so the second label is 16 higher.
    EXPECT_EQ(labels[1], Hex16(HELPER_HIGH_WINDOW + offset + 16));
    char first[8];
    // The first byte of the high copy, written as the dump writes it: two hex digits and a space.
    std::snprintf(first, sizeof first, "%02x ", HelperHighByte(0, 0));
    EXPECT_EQ(ListColumn(1)[0].substr(0, 3), first);
    // Wide enough for the 18 characters of a full address.
    EXPECT_EQ(dialog->m_contentsList.GetColumnWidth(0), 180);

    // Another process goes back to the lowest window.
    dialog->m_processTree.SelectItem(dialog->m_processTree.GetRootItem());
    EXPECT_EQ(dialog->m_processTable.GetAddressWindow(), 0u);
    dialog->ShowPageContents(offset);
    // Ten units for each character: a short address such as 0x10000000 has 10, a full one 18,
    // hence 100 and 180.
    EXPECT_EQ(dialog->m_contentsList.GetColumnWidth(0), 100);
}

TEST_F(HelperWindows, HoverReadOutNamesEachKindOfPage) {
    const DWORD rw = static_cast<DWORD>(kHelperRegions[0].address);
    const DWORD file = static_cast<DWORD>(kHelperRegions[2].address);
    const DWORD gap = rw + 0x10000;
    // An address inside the page is rounded down to its start: 0x10000005 is described as
    // 0x10000000.
    EXPECT_EQ(dialog->DescribePage(rw + 5), "0x10000000\nCommitted, private, read, write");
    EXPECT_EQ(dialog->DescribePage(gap), "0x10010000\nFree");
    const std::string mapped = dialog->DescribePage(file);
    // A search from position 0 that must match at 0 is a test for a prefix. The file's path
    // depends on where the tests were built, so just its leading slash is compared.
    EXPECT_EQ(mapped.rfind("0x10030000\nCommitted, mapped, read\n/", 0), 0u) << mapped;

    // The windows holding the executable, the heap and the stack.
    std::vector<AddressWindow> windows;
    ASSERT_EQ(dialog->m_processTable.DescribeAddressWindows(dialog->Shown().process, &windows), 0);
    bool image = false, heap = false, stack = false;
    for (const AddressWindow& window : windows) {
        // Window 0 and the high one hold the helper's own test mappings; the executable, heap and
        // stack are sought elsewhere.
        if (window.base == 0 || window.base == HELPER_HIGH_WINDOW)
            continue;
        // The scan and the texts below belong to the window on show, so it has to be switched
        // before its pages are walked.
        dialog->ShowAddressWindow(window.base);
        // 0x100000 pages of 4096 bytes make 4 GB; the last offset is 0xFFFFF000, which still fits
        // a DWORD.
        for (DWORD page = 0; page < 0x100000; ++page) {
            const DWORD offset = page * 4096;
            const std::string name = dialog->m_addressMap.GetScan().MappingName(offset);
            // Most pages of a window have no name, and skipping them here saves building a text
            // for each.
            if (name.empty())
                continue;
            const std::string text = dialog->DescribePage(offset);
            EXPECT_EQ(text.rfind(Hex16(window.base + offset) + "\n", 0), 0u) << text;
            // The flag limits the full comparison to the first page of the heap; the stack is
            // handled alike.
            if (name == "[heap]" && !heap) {
                heap = true;
                EXPECT_NE(text.find("Committed, private, read, write\n[heap]"), std::string::npos)
                    << text;
            } else if (name == "[stack]" && !stack) {
                stack = true;
                EXPECT_NE(text.find("Committed, private, read, write\n[stack]"), std::string::npos)
                    << text;
            } else if (name.find("memscape_test_helper64") != std::string::npos && !image &&
                       text.find(", image, ") != std::string::npos) {
                // Any one page of the executable that reads as an image is enough, as its mappings
                // differ in access.
                image = true;
            }
        }
    }
    // Without these the test would pass even if the loop had met none of the three.
    EXPECT_TRUE(image);
    EXPECT_TRUE(heap);
    EXPECT_TRUE(stack);
}

TEST_F(HelperWindows, ReadOutShowsWhenThePointerRests) {
    const DWORD rw = static_cast<DWORD>(kHelperRegions[0].address);
    ShowPage(rw);
    ui_test::Move(*dialog, PageCellPoint(rw));
    EXPECT_TRUE(QTest::qWaitFor([] { return !ToolTipTextShown().empty(); }, 30000));
    EXPECT_EQ(ToolTipTextShown(), "0x10000000\nCommitted, private, read, write");
    ui_test::Move(*dialog, QPoint(2, 2));
    EXPECT_EQ(ToolTipTextShown(), "");
}

TEST_F(HelperWindows, RefreshKeepsTheProcessOnShowAndItsWindow) {
    // A window other than the default, or the refresh could fall back to the lowest one unnoticed.
    ChooseWindow(HELPER_HIGH_WINDOW);
    // Started after the dialog was opened, so it can appear in the tree only through a refresh.
    HelperProcess later;
    ASSERT_TRUE(later.Start(HelperBits::k64)) << later.Error();
    const auto rootText = [](pid_t pid) {
        char text[32];
        std::snprintf(text, sizeof text, "[0x%08x]", static_cast<unsigned>(pid));
        return std::string(text);
    };
    const auto listed = [&](pid_t pid) {
        for (const TreeNode& node : Tree()) {
            if (node.text.rfind(rootText(pid), 0) == 0)
                return true;
        }
        return false;
    };
    EXPECT_FALSE(listed(later.Pid()));

    // The listing changes, yet the selection, the window and the page flags must come through as
    // they were.
    dialog->SendMessage(WM_COMMAND, ID_VIEW_REFRESH);
    EXPECT_TRUE(listed(later.Pid()));
    CTreeCtrl& tree = dialog->m_processTree;
    EXPECT_EQ(
        std::string(tree.GetItemText(tree.GetSelectedItem())).rfind(rootText(helper.Pid()), 0), 0u);
    EXPECT_EQ(dialog->m_processTable.GetAddressWindow(), HELPER_HIGH_WINDOW);
    EXPECT_EQ(dialog->m_addressMap.GetPageFlagsAt(static_cast<DWORD>(kHelperRegions[0].address)),
              kHelperRegions[0].expectedWord);

    // Once the process on show has ended, F5 drops it and the map keeps its picture.
    const pid_t ended = later.Pid();
    later.Stop();
    helper.Stop();
    dialog->SendMessage(WM_COMMAND, ID_VIEW_REFRESH);
    EXPECT_FALSE(listed(ended));
    EXPECT_FALSE(listed(helper.Pid()));
    // The row is -1 when no process is on show; the flags read next are those of the picture that
    // stays.
    EXPECT_EQ(dialog->Shown().process, -1);
    EXPECT_EQ(dialog->m_addressMap.GetPageFlagsAt(static_cast<DWORD>(kHelperRegions[0].address)),
              kHelperRegions[0].expectedWord);
}

TEST(Refresh, F5RefreshesWhereverTheFocusIs) {
    // Uses a dialog of its own, because the key press is sent while RunModal has the dialog
    // running.
    CMainDialog dialog;
    HelperProcess later;
    bool listed = false;
    ui_test::RunModal(dialog, [&] {
        ASSERT_TRUE(later.Start(HelperBits::k64)) << later.Error();
        // Puts the focus in a child control, away from the dialog itself, so the shortcut has to
        // work from there.
        dialog.m_contentsList.SetFocus();
        ui_test::Key(dialog, Qt::Key_F5);
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "[0x%08x]", static_cast<unsigned>(later.Pid()));
        CTreeCtrl& tree = dialog.m_processTree;
        for (HTREEITEM root = tree.GetRootItem(); root != nullptr;
             root = tree.GetNextSiblingItem(root))
            listed = listed || std::string(tree.GetItemText(root)).rfind(prefix, 0) == 0;
        // Ends the modal run, so that RunModal returns and the result can be checked.
        dialog.EndDialog(IDOK);
    });
    EXPECT_TRUE(listed);
}

TEST_F(HelperWindows, CommandLineStartsWithTheProcessAndWindowShown) {
    CommandLine options;
    std::string pid = std::to_string(helper.Pid());
    std::string window = Hex16(HELPER_HIGH_WINDOW);
    char* argv[] = {const_cast<char*>("memscape"),
                    const_cast<char*>("--pid"),
                    pid.data(),
                    const_cast<char*>("--window"),
                    window.data(),
                    nullptr};
    ASSERT_FALSE(RunCommandLine(5, argv, &options, stdout, stderr).has_value());
    EXPECT_EQ(options.processId, static_cast<DWORD>(helper.Pid()));
    EXPECT_EQ(options.window, HELPER_HIGH_WINDOW);

    CMainDialog started;
    started.SetStartProcess(options.processId, options.window);
    ASSERT_TRUE(started.Create(IDD_MEMSCAPE_DIALOG));
    EXPECT_NE(started.Shown().process, -1);
    EXPECT_EQ(started.m_processTable.GetAddressWindow(), HELPER_HIGH_WINDOW);
    EXPECT_EQ(started.m_addressMap.GetPageFlagsAt(static_cast<DWORD>(kHelperRegions[1].address)),
              kHelperRegions[1].expectedWord);
    started.DestroyWindow();
}

TEST(CommandLine, EverythingAfterTheMarkIsTheProgramToStart) {
    char* argv[] = {const_cast<char*>("memscape"),
                    const_cast<char*>("--kill-on-exit"),
                    const_cast<char*>("--"),
                    const_cast<char*>("env"),
                    const_cast<char*>("--pid"),
                    const_cast<char*>("-x"),
                    nullptr};
    CommandLine options;
    std::string refusal;
    ASSERT_TRUE(ParseCommandLine(6, argv, &options, &refusal)) << refusal;
    EXPECT_EQ(options.command, Command::Window);
    EXPECT_EQ(options.program, (std::vector<std::string>{"env", "--pid", "-x"}));
    EXPECT_TRUE(options.killOnExit);
    EXPECT_EQ(options.processId, 0u);
}

// A pick of a 64-bit process opens in Whole Process; a 32-bit one, whose one window is its
// whole address space, opens on window 0. The lowest window that holds a mapping (the first
// item of Address Window) is window 0 for the helpers that map memory there, and the
// executable's for a 64-bit process with nothing below 4 GB.
using DefaultWindow = MainDialogFixture;

TEST_F(DefaultWindow, SixtyFourBitOpensWholeAndThirtyTwoBitOnWindowZero) {
    HelperProcess wide, narrow, high;
    ASSERT_TRUE(wide.Start(HelperBits::k64)) << wide.Error();
    ASSERT_TRUE(narrow.Start(HelperBits::k32)) << narrow.Error();
    ASSERT_TRUE(high.Start(HelperProgram(HelperBits::k64), {"--only-mappings", "8"}))
        << high.Error();
    Open();
    for (HelperProcess* helper : {&wide, &narrow, &high}) {
        SCOPED_TRACE(helper == &narrow ? "32-bit" : helper == &wide ? "64-bit" : "high");
        ASSERT_TRUE(SelectProcessById(static_cast<DWORD>(helper->Pid())));
        const LONG row = dialog->Shown().process;
        const ULONGLONG executable = dialog->m_processTable.GetModuleBase(row, 0);
        const ULONGLONG lowest = helper == &high ? executable - executable % HELPER_WINDOW_SIZE : 0;
        EXPECT_EQ(dialog->m_processTable.DefaultAddressWindow(row), lowest);
        EXPECT_EQ(dialog->Document().IsWhole(), helper != &narrow);
        EXPECT_EQ(WindowItems(*dialog).front().substr(0, 20) == "* " + Hex16(0), helper == &narrow);
        if (helper == &narrow) {
            EXPECT_EQ(dialog->m_processTable.GetAddressWindow(), 0u);
            EXPECT_EQ(dialog->m_addressMap.GetLayout(), nullptr);
        }
        // --window names the lowest one instead.
        ASSERT_TRUE(
            SelectProcessById(static_cast<DWORD>((helper == &narrow ? wide : narrow).Pid())));
        ASSERT_TRUE(SelectProcessInLowestWindow(static_cast<DWORD>(helper->Pid())));
        EXPECT_FALSE(dialog->Document().IsWhole());
        EXPECT_EQ(dialog->m_processTable.GetAddressWindow(), lowest);
        EXPECT_EQ(WindowItems(*dialog).front().substr(0, 20) == "* " + Hex16(0), lowest == 0);
    }
    EXPECT_GT(dialog->m_processTable.GetAddressWindow(), 0xFFFFFFFFull);
    // Picking the first again opens it whole again.
    ASSERT_TRUE(SelectProcessById(static_cast<DWORD>(wide.Pid())));
    EXPECT_TRUE(dialog->Document().IsWhole());
}

TEST(CommandLine, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* says; // on standard error, or standard output for status 0
    };
    const std::string self = std::to_string(getpid());
    const Case cases[] = {
        {{"--help"}, 0, "Usage: memscape"},
        {{"--version"}, 0, "memscape 0.1"},
        {{"--pid"}, 2, "--pid needs a value"},
        {{"--pid", "12ab"}, 2, "'12ab' is not a process id"},
        {{"--pid", "-4"}, 2, "'-4' is not a process id"},
        {{"--pid", "0"}, 2, "'0' is not a process id"},
        {{"--pid", "2147483647"}, 2, "no process has the id 2147483647"},
        {{"--window", "0x100000000"}, 2, "--window needs --pid"},
        {{"--pid", self, "--window", "0x1000"}, 2, "is not a multiple of 4 GB"},
        {{"--pid", self, "--window", "zz"}, 2, "'zz' is not an address"},
        {{"--pid", self, "--window", "0x7e0000000000"}, 2, "has nothing mapped in the window"},
        {{"--frob"}, 2, "unknown argument '--frob'"},
        {{"--"}, 2, "-- needs a program to start"},
        {{"--kill-on-exit"}, 2, "--kill-on-exit needs -- PROGRAM"},
        {{"--pid", self, "--", "true"}, 2, "--pid and -- PROGRAM cannot be used together"},
        {{"--save-map", "/tmp/map.png"}, 2, "--save-map needs --pid"},
        {{"--pid", self, "--save-map"}, 2, "--save-map needs a value"},
        {{"--pid", self, "--save-map", ""}, 2, "--save-map needs a file name"},
        {{"--pid", self, "--colour", "blue"},
         2,
         "--colour takes state, residency, lists, page-size, sharing or node, not 'blue'"},
        // Options that the command given does not use, given twice, or after --why.
        {{"--colour", "residency", "--regions", "--pid", self}, 2, "--colour goes with the map"},
        {{"--pid", self, "--find", "x", "--colour", "state"}, 2, "--colour goes with the map"},
        {{"--compare", "a", "b", "--colour", "bogus", "--window", "5"},
         2,
         "--compare reads the whole address space and takes no --window"},
        {{"--compare", "a", "b", "--colour", "state"}, 2, "--colour goes with the map"},
        {{"--pid", self, "--snapshot", "s", "--window", "0"}, 2, "--snapshot reads the whole"},
        {{"--compare", "a", "b", "--", "true"}, 2, "-- PROGRAM starts a program to show"},
        {{"--why", self, "--pid", self}, 2, "--why takes no other argument"},
        {{"--why", self, "--regions"}, 2, "--why takes no other argument"},
        {{"--why", self, "--", "true"}, 2, "--why takes no other argument"},
        {{"--pid", "1", "--pid", "2"}, 2, "--pid is given twice"},
        {{"--pid", self, "--regions", "--regions"}, 2, "--regions is given twice"},
        {{"--pid", self, "--window", "0", "--window", "0"}, 2, "--window is given twice"},
        // Numbers are digits alone: strtoull would skip white space and take a sign.
        {{"--pid", "\t123"}, 2, "'\\t123' is not a process id"},
        {{"--pid", " 123"}, 2, "' 123' is not a process id"},
        {{"--pid", "+123"}, 2, "'+123' is not a process id"},
        {{"--why", "\n5"}, 2, "is not a process id"},
        {{"--pid", self, "--window", "\t0"}, 2, "is not an address"},
        {{"--pid", self, "--save-map", "/nonexistent-folder/map.png"},
         2,
         "/nonexistent-folder/map.png cannot be written: No such file or directory"},
    };
    for (const Case& c : cases) {
        const CommandLineRun run = RunCommandLine(c.arguments);
        ASSERT_TRUE(run.status.has_value()) << c.arguments[0];
        EXPECT_EQ(*run.status, c.status) << c.arguments[0];
        const std::string& said = c.status == 0 ? run.out : run.err;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

} // namespace

namespace {

// A process with 301 windows (a program built with a sanitizer has thousands): the menu
// holds the lowest ones and those with a module, the heap or the stack, and More... lists
// every one.
class ManyWindows : public MainDialogFixture {
protected:
    // The size of a window, so window w starts at w * kWindow.
    static constexpr ULONGLONG kWindow = 0x100000000ULL;

    void SetUp() override {
        UseFake();
        FakeProcess& process = fake.Add(42);
        process.modules = {{0x400000, "/bin/many"}, {200 * kWindow + 0x1000, "/lib/libmany.so"}};
        // Nothing in window 0, which is therefore not listed.
        process.regions = {{0, 0, 0, 0x80000000u, MEM_FREE, PAGE_NOACCESS, 0}};
        // Windows 1 to 300, with window 0 making 301. In each, 0x2000 bytes in use and 0xFFFFE000
        // free add up to 4 GB.
        for (ULONGLONG w = 1; w <= 300; ++w) {
            process.windows[w * kWindow] = {
                {0, 0, PAGE_READWRITE, 0x2000, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE},
                {0x2000, 0, 0, 0xFFFFE000u, MEM_FREE, PAGE_NOACCESS, 0}};
        }
        // Windows 150, 200 and 290 lie far beyond the 16 lowest, so they can reach the menu only
        // through what they hold.
        process.names[{150 * kWindow, 0}] = "[heap]";
        process.names[{290 * kWindow, 0}] = "[stack]";
        process.names[{200 * kWindow, 0}] = "/lib/libmany.so";
        Open();
        dialog->m_processTree.SelectItem(Root(0));
    }
};

TEST_F(ManyWindows, MenuHoldsTheLowestAndTheNamedOnesAndMoreListsThemAll) {
    const std::vector<std::string> items = WindowItems(*dialog);
    std::vector<std::string> bases;
    for (const std::string& item : items)
        bases.push_back(item.substr(2, 18));
    std::vector<std::string> expected;
    for (ULONGLONG w = 1; w <= 16; ++w)
        expected.push_back(Hex16(w * kWindow));
    for (ULONGLONG w : {150, 200, 290})
        expected.push_back(Hex16(w * kWindow));
    expected.push_back("");
    expected.push_back("More...");
    ASSERT_EQ(bases.size(), expected.size());
    for (std::size_t i = 0; i + 2 < expected.size(); ++i)
        EXPECT_EQ(bases[i], expected[i]) << i;
    EXPECT_EQ(items.back().substr(2), "&More...");

    // More... lists every window; a double click on one shows it.
    int rows = 0;
    ui_test::WhenModalShown([&](QWidget* modal) {
        auto* view = modal->findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        rows = view->model()->rowCount();
        const QModelIndex row = view->model()->index(249, 0); // window 250
        view->scrollTo(row);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                           view->visualRect(row).center());
    });
    dialog->SendMessage(WM_COMMAND, ID_VIEW_MORE_WINDOWS);
    // The double click closed More... before the button came up, so Qt still holds it
    // down: let it go over the dialog, as the real button would, so that the tests after
    // this one start with no button held.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        QTest::mouseRelease(ui_test::WidgetOf(*dialog), Qt::LeftButton, Qt::NoModifier,
                            QPoint(1, 1));
    EXPECT_EQ(rows, 300);
    EXPECT_EQ(dialog->m_processTable.GetAddressWindow(), 250 * kWindow);
    // The menu now checks the window on show, which it lists although it is none of those.
    bool checked = false;
    for (const std::string& item : WindowItems(*dialog))
        checked = checked || item.rfind("* " + Hex16(250 * kWindow), 0) == 0;
    EXPECT_TRUE(checked);
}

} // namespace

namespace {

// Process 42 maps a file low and its heap at the same offset of a window far above; process
// 43 maps its program at that offset too.
class ShownProcessAndWindow : public MainDialogFixture {
protected:
    // A multiple of 4 GB, as a window's base must be; with kOffset it gives 0x00007f0000010000.
    static constexpr ULONGLONG kHigh = 0x7f0000000000ULL;
    static constexpr DWORD kOffset = 0x10000;

    // Bases are offsets within a window, so the same helpers serve the low and the high one.
    static MEMORY_BASIC_INFORMATION Free(DWORD base, DWORD size) {
        return {base, 0, 0, size, MEM_FREE, PAGE_NOACCESS, 0};
    }
    static MEMORY_BASIC_INFORMATION Committed(DWORD base, DWORD size, DWORD protect, DWORD type) {
        return {base, base, protect, size, MEM_COMMIT, protect, type};
    }

    // Three mappings share one offset but differ in name, type and access, so a text taken from
    // the wrong process or window cannot pass for the right one.
    void SetUp() override {
        UseFake();
        FakeProcess& first = fake.Add(42);
        first.modules = {{0x400000, "/bin/answer"}};
        first.regions = {Free(0, kOffset), Committed(kOffset, 0x2000, PAGE_READONLY, MEM_MAPPED),
                         Free(kOffset + 0x2000, 0x100000)};
        first.names[{0, kOffset}] = "/data/low.bin";
        first.windows[kHigh] = {Free(0, kOffset),
                                Committed(kOffset, 0x3000, PAGE_READWRITE, MEM_PRIVATE),
                                Free(kOffset + 0x3000, 0x100000)};
        first.names[{kHigh, kOffset}] = "[heap]";
        FakeProcess& second = fake.Add(43);
        second.modules = {{kOffset, "/bin/other"}};
        second.regions = {Free(0, kOffset),
                          Committed(kOffset, 0x1000, PAGE_EXECUTE_READ, MEM_IMAGE),
                          Free(kOffset + 0x1000, 0x100000)};
        second.names[{0, kOffset}] = "/bin/other";
        Open();
        ASSERT_TRUE(SelectProcessById(42));
    }

    // What the read-out says once the pointer rests on the page at the offset.
    std::string ReadOutAt(DWORD offset) {
        // The pointer leaves first, so that no read-out shown before is read again.
        dialog->SendMessage(WM_MOUSELEAVE);
        ShowPage(offset);
        ui_test::Move(*dialog, PageCellPoint(offset) + QPoint(1, 0));
        ui_test::Move(*dialog, PageCellPoint(offset));
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return !ToolTipTextShown().empty() && SymbolsSettled(); }, 30000));
        return ToolTipTextShown();
    }
};

TEST_F(ShownProcessAndWindow, TheReadOutNamesTheRegionsOfTheWindowOnShow) {
    // Window 0 comes twice, before and after the high one, to show that names are replaced on the
    // way back as well.
    const struct {
        ULONGLONG window;
        const char* readOut;
    } cases[] = {
        {0, "0x00010000\nCommitted, mapped, read\n/data/low.bin"},
        {kHigh, "0x00007f0000010000\nCommitted, private, read, write\n[heap]"},
        {0, "0x00010000\nCommitted, mapped, read\n/data/low.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex16(c.window));
        dialog->ShowAddressWindow(c.window);
        EXPECT_EQ(dialog->Shown().process, 0);
        EXPECT_EQ(dialog->Shown().window, c.window);
        EXPECT_EQ(ReadOutAt(kOffset), c.readOut);
        // Just past the mapping: no name of either window.
        EXPECT_EQ(dialog->DescribePage(kOffset + 0x3000).find('/'), std::string::npos);
    }
}

// Process 42 ends while it is shown through the high window, and 43 takes its row.
TEST_F(ShownProcessAndWindow, ARefreshThatDropsTheShownProcessClearsIt) {
    dialog->ShowAddressWindow(kHigh);
    const int loads = Loads();
    // Process 43 moves up to row 0, the number the shown process had. A refresh that trusted the
    // row alone would take 43 for the process on show.
    fake.processes.erase(fake.processes.begin());
    dialog->SendMessage(WM_COMMAND, ID_VIEW_REFRESH);
    // No map is loaded by the refresh, since the process it would belong to is gone.
    EXPECT_EQ(Loads(), loads);
    // No process is on show; the picture stays, and so does the window its addresses are of.
    EXPECT_EQ(dialog->Shown().process, -1);
    // The window must outlast the process: the click below still labels its rows with kHigh +
    // kOffset, the addresses the picture was made from.
    EXPECT_EQ(dialog->Shown().window, kHigh);
    EXPECT_EQ(dialog->m_addressMap.GetPageFlagsAt(kOffset), 0x843u);
    ShowPage(kOffset);
    ui_test::Click(*dialog, PageCellPoint(kOffset));
    EXPECT_EQ(ListColumn(0).front(), Hex16(kHigh + kOffset));

    // The row of the process that went now names another: picking it shows that one.
    dialog->m_processTree.SelectItem(Root(0));
    // Exactly one load, although the row number is the same as that of the process shown before;
    // the window goes back to the lowest.
    EXPECT_EQ(Loads(), loads + 1);
    EXPECT_EQ(dialog->Shown().process, 0);
    EXPECT_EQ(dialog->Shown().window, 0u);
    EXPECT_EQ(ReadOutAt(kOffset), "0x00010000\nCommitted, image, read, execute\n/bin/other");
}

} // namespace
