// Snapshots from the window: the menus' enabling, the progress box and its Cancel, the map's
// colours and the hover words of a comparison, on the fake and on the real helper changing
// its snapshot fixture; and the command line's snapshot and comparison of the helper.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <unistd.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "app/command_line.h"
#include "app/regions_window.h"
#include "command_line_run.h"
#include "inventory/snapshot_file.h"
#include "main_dialog_fixture.h"
#include "map/change_colouring.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"
#include "tests/helpers/helper_process.h"
#include "tests/helpers/snapshot_fixture.h"
#include "ui_test_support.h"

namespace {

// Takes a snapshot of a process, changes the process, compares the two, and checks that the map,
// the read-out, the Regions window and the command line report the differences. The order matters:
// a comparison needs a kept snapshot, and a change made before the snapshot would be part of it.
// The fake fixture fills in known bytes and opens the window itself. The helper fixture just
// starts the program, so its window tests call Open and the command line test does without. What
// the helper's pages and regions should show comes from the fixture's own lists.
constexpr DWORD kBase = 0x10000000;
constexpr DWORD kPage = 4096;

// 0xRRGGBB as the screen shows a COLORREF (0x00BBGGRR).
unsigned Screen(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

unsigned ChangeColour(PageChange change) {
    // ChangeLegendOf gives a null pointer for a change without a legend entry, as the helper test
    // below allows for, so this may be called just for changes that have a colour of their own.
    return Screen(ChangeLegendOf(change)->colour);
}

std::vector<BYTE> Bytes(std::size_t size, BYTE seed) {
    std::vector<BYTE> bytes(size);
    // The values step by 5 and wrap at 256: seed 1 gives 1, 6, 11 and, at index 51, 0. The pattern
    // repeats after 256 bytes, so the eight pages start out with equal contents.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>(i * 5 + seed);
    return bytes;
}

// A process with eight committed pages, all readable.
class SnapshotsOnFake : public MainDialogFixture {
protected:
    void SetUp() override {
        UseFake();
        FakeProcess& process = AddCommittedProcess(kBase, 8);
        // 0 - 0x10008000 wraps to 0xEFFF8000, so the free region fills the rest of the 32-bit
        // address space.
        process.regions.push_back(
            {kBase + 8 * kPage, 0, 0, 0 - (kBase + 8 * kPage), MEM_FREE, PAGE_NOACCESS, 0});
        // One block holds the contents of the eight pages. A page that no block covers cannot be
        // read, which a test below uses.
        process.memory[kBase] = Bytes(8 * kPage, 1);
        Open();
    }

    UINT State(const char* menu, UINT id) {
        return dialog->GetTopMenu(menu)->GetMenuState(id, MF_BYCOMMAND);
    }
};

TEST_F(SnapshotsOnFake, ItemsAreEnabledOnceTheyCanBeUsed) {
    EXPECT_TRUE(State("&File", ID_FILE_TAKE_SNAPSHOT) & MF_GRAYED);
    EXPECT_TRUE(State("&File", ID_FILE_SAVE_SNAPSHOT) & MF_GRAYED);
    EXPECT_TRUE(State("&View", ID_VIEW_COMPARE_SNAPSHOT) & MF_GRAYED);
    dialog->m_processTree.SelectItem(Root(0));
    EXPECT_FALSE(State("&File", ID_FILE_TAKE_SNAPSHOT) & MF_GRAYED);
    EXPECT_TRUE(State("&View", ID_VIEW_COMPARE_SNAPSHOT) & MF_GRAYED);
    // Ctrl+T takes one, as the menu item does.
    ui_test::Key(*dialog, Qt::Key_T, Qt::ControlModifier);
    ui_test::ProcessEvents();
    ASSERT_NE(dialog->KeptSnapshot(), nullptr);
    EXPECT_EQ(dialog->KeptSnapshot()->processId, 42u);
    EXPECT_EQ(dialog->KeptSnapshot()->ReadPageCount(), 8u);
    EXPECT_FALSE(State("&File", ID_FILE_SAVE_SNAPSHOT) & MF_GRAYED);
    EXPECT_FALSE(State("&View", ID_VIEW_COMPARE_SNAPSHOT) & MF_GRAYED);
}

TEST_F(SnapshotsOnFake, TheMapShowsWhatChangedAndTheReadOutSaysIt) {
    dialog->m_processTree.SelectItem(Root(0));
    ASSERT_TRUE(dialog->TakeSnapshot());
    FakeProcess& process = fake.processes[0];
    // Inverting the bits makes the byte differ whatever it was. One byte, at offset 9 of page 2,
    // is enough for the page to count as changed.
    process.memory[kBase][2 * kPage + 9] ^= 0xFF;
    // Page 5 can no longer be read: unknown, never unchanged.
    std::vector<BYTE> whole = process.memory[kBase];
    // The inverted byte is carried along, as whole was copied after that change. The two new
    // blocks cover pages 0 to 4 and 6 to 7, and the hole between them is page 5.
    process.memory.clear();
    process.memory[kBase] = std::vector<BYTE>(whole.begin(), whole.begin() + 5 * kPage);
    process.memory[kBase + 6 * kPage] = std::vector<BYTE>(whole.begin() + 6 * kPage, whole.end());

    dialog->SendMessage(WM_COMMAND, ID_VIEW_COMPARE_SNAPSHOT, 0);
    ui_test::ProcessEvents();
    ASSERT_TRUE(dialog->IsComparing());
    EXPECT_TRUE(State("&View", ID_VIEW_COMPARE_SNAPSHOT) & MF_CHECKED);
    struct Case {
        DWORD address;
        unsigned colour;
    };
    const Case cases[] = {
        {kBase + 2 * kPage, ChangeColour(PageChange::ContentsChanged)},
        {kBase + 5 * kPage, ChangeColour(PageChange::Unknown)},
        {kBase,
         Screen(DimmedColour(CellColor(PF_COMMITTED | PF_PRIVATE | PF_CAN_READ | PF_CAN_WRITE)))},
        {kBase - kPage, Screen(DimmedColour(CellColor(PF_FREE)))},
    };
    for (const Case& c : cases) {
        ShowPage(c.address);
        EXPECT_EQ(PixelAt(PageCellPoint(c.address)), c.colour) << std::hex << c.address;
    }
    // The region's count is 1: page 5, which could not be read the second time, is not counted as
    // written.
    EXPECT_NE(
        dialog->DescribePage(kBase + 2 * kPage)
            .find("Since the snapshot: contents changed (orange)\nIts region: written 1 page"),
        std::string::npos)
        << dialog->DescribePage(kBase + 2 * kPage);
    EXPECT_NE(dialog->DescribePage(kBase + 5 * kPage).find("unknown (unread at one time) (yellow)"),
              std::string::npos);
    EXPECT_NE(dialog->DescribePage(kBase).find("unchanged (dimmed)"), std::string::npos);

    // Choosing it again, or a colouring, shows the states again.
    dialog->SendMessage(WM_COMMAND, ID_VIEW_COMPARE_SNAPSHOT, 0);
    EXPECT_FALSE(dialog->IsComparing());
    ShowPage(kBase + 2 * kPage);
    EXPECT_EQ(PixelAt(PageCellPoint(kBase + 2 * kPage)), 0xFF0000u);
    EXPECT_EQ(dialog->DescribePage(kBase).find("Since"), std::string::npos);
}

TEST_F(SnapshotsOnFake, CancelInTheProgressBoxLeavesNoSnapshot) {
    dialog->m_processTree.SelectItem(Root(0));
    std::atomic<bool> release{false};
    fake.onRead = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!release && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::string caption;
    ui_test::WhenModalShown([&](QWidget* box) {
        caption = box->windowTitle().toStdString();
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->text() == "Cancel")
                QTest::mouseClick(button, Qt::LeftButton);
        }
        // The reading goes on only once Cancel has been pressed.
        QTimer::singleShot(50, [&] { release = true; });
    });
    EXPECT_FALSE(dialog->TakeSnapshot());
    fake.onRead = nullptr;
    EXPECT_EQ(caption, "Take Snapshot");
    EXPECT_EQ(dialog->KeptSnapshot(), nullptr);
    EXPECT_TRUE(State("&View", ID_VIEW_COMPARE_SNAPSHOT) & MF_GRAYED);
}

TEST_F(SnapshotsOnFake, FilesAreSavedAndOpenedAndDamagedOnesRefused) {
    dialog->m_processTree.SelectItem(Root(0));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("memscape-app-snap-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "a.snapshot").string();
    std::string error;
    EXPECT_FALSE(dialog->SaveSnapshotTo(path, &error));
    EXPECT_NE(error.find("No snapshot"), std::string::npos);
    ASSERT_TRUE(dialog->TakeSnapshot());
    ASSERT_TRUE(dialog->SaveSnapshotTo(path, &error)) << error;

    const std::string damaged = (folder / "b.snapshot").string();
    std::FILE* file = std::fopen(damaged.c_str(), "w");
    // The first line passes for a snapshot's, so the file is refused for its length and not for
    // its kind. Closing it writes out the buffered bytes before the dialog reads them.
    std::fputs("memscape snapshot\nshort", file);
    std::fclose(file);
    EXPECT_FALSE(dialog->OpenSnapshotFrom(damaged, &error));
    EXPECT_NE(error.find("b.snapshot cannot be opened as a snapshot: the file is truncated"),
              std::string::npos)
        << error;
    ASSERT_TRUE(dialog->OpenSnapshotFrom(path, &error)) << error;
    EXPECT_EQ(dialog->KeptSnapshot()->ReadPageCount(), 8u);
    EXPECT_TRUE(dialog->CanCompare());
    std::filesystem::remove_all(folder);
}

// The real helper changing its fixture between the snapshot and the comparison.
class SnapshotsOfHelper : public MainDialogFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {"--snapshot-area", "0"}))
            << helper.Error();
    }

    // Picks the helper in the process tree, through its lowest window.
    bool SelectHelper() { return SelectProcessInLowestWindow(static_cast<DWORD>(helper.Pid())); }

    HelperProcess helper;
};

TEST_F(SnapshotsOfHelper, TheMapColoursExactlyThePagesThatChanged) {
    Open();
    ASSERT_TRUE(SelectHelper());
    ASSERT_TRUE(dialog->TakeSnapshot());
    ASSERT_TRUE(helper.Tell("change", "changed")) << helper.Error();
    ASSERT_TRUE(dialog->CompareWithSnapshot());

    const std::string expected = FixturePageChanges();
    for (std::size_t p = 0; p < expected.size(); ++p) {
        const DWORD address = static_cast<DWORD>(HELPER_CHANGE_BASE + p * HELPER_PAGE_SIZE);
        const PageChange change = ChangeOfLetter(expected[p]);
        const ChangeLegendEntry* entry = ChangeLegendOf(change);
        const unsigned colour =
            entry != nullptr
                ? Screen(entry->colour)
                : Screen(DimmedColour(CellColor(dialog->m_addressMap.GetPageFlagsAt(address))));
        ShowPage(address);
        EXPECT_EQ(PixelAt(PageCellPoint(address)), colour) << "page " << p << " " << expected[p];
    }
}

TEST_F(SnapshotsOfHelper, TheRegionsWindowSaysWhatChangedAndCanShowOnlyThat) {
    Open();
    ASSERT_TRUE(SelectHelper());
    dialog->SendMessage(WM_COMMAND, ID_VIEW_REGIONS, 0);
    CRegionsWindow* window = dialog->GetRegionsWindow();
    ASSERT_NE(window, nullptr);
    const auto waitRead = [window] {
        ui_test::ProcessEventsUntil([window] { return !window->IsLoading(); },
                                    std::chrono::seconds(30));
        ui_test::ProcessEvents();
    };
    waitRead();
    ASSERT_TRUE(dialog->TakeSnapshot());
    ASSERT_TRUE(helper.Tell("change", "changed")) << helper.Error();
    ASSERT_TRUE(dialog->CompareWithSnapshot());
    waitRead();

    CRegionTable& model = window->m_model;
    const std::size_t change = CRegionTable::kChange;
    ASSERT_EQ(model.Columns()[change].title, "Change");
    // The rows of the fixture that the table shows, with their changes.
    const auto fixtureRows = [&] {
        std::vector<std::pair<unsigned long, std::string>> rows;
        for (std::size_t row = 0; row < model.RowCount(); ++row) {
            const Region& region = model.RowRegion(row);
            if (region.start >= HELPER_CHANGE_BASE &&
                region.start < HELPER_CHANGE_BASE + 128 * HELPER_PAGE_SIZE)
                rows.emplace_back(static_cast<unsigned long>(region.start),
                                  model.CellText(row, change));
        }
        return rows;
    };
    std::vector<std::pair<unsigned long, std::string>> changed;
    for (const auto& row : FixtureRegionChanges()) {
        if (row.second != "gone") // a gone region is no row of the process now
            changed.push_back(row);
    }
    std::vector<std::pair<unsigned long, std::string>> shown;
    for (const auto& row : fixtureRows()) {
        if (!row.second.empty())
            shown.push_back(row);
    }
    EXPECT_EQ(shown, changed);

    window->SetChangedOnly(true);
    EXPECT_EQ(fixtureRows(), changed);
    window->SetChangedOnly(false);
    EXPECT_GT(fixtureRows().size(), changed.size());
    // Once the comparison ends, nothing shows as changed.
    dialog->StopComparing();
    for (const auto& row : fixtureRows())
        EXPECT_EQ(row.second, "") << std::hex << row.first;
}

TEST_F(SnapshotsOfHelper, TheCommandLineListsTheChangedRegionsAndCountsThePages) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("memscape-cli-" + std::to_string(getpid()) + ".snapshot");
    const std::string pid = std::to_string(helper.Pid());
    CommandLineRun run = RunCommandLine({"--pid", pid, "--snapshot", file.string()});
    std::string said = run.out;
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(said.find("written to " + file.string()), std::string::npos) << said;
    ASSERT_TRUE(helper.Tell("change", "changed")) << helper.Error();
    run = RunCommandLine({"--pid", pid, "--compare", file.string()});
    said = run.out;
    ASSERT_EQ(run.status, 0);
    for (const auto& [start, words] : FixtureRegionChanges()) {
        char address[24];
        std::snprintf(address, sizeof address, "%016lx ", start);
        // The newline in front and the 16 digits with a space behind tie the match to the start of
        // a row: 0x10000000 is looked for as 0000000010000000.
        const std::size_t line = said.find(std::string("\n") + address);
        ASSERT_NE(line, std::string::npos) << address << " in\n" << said;
        // The newline before the row is at line. With it at 10 and the next one at 50, the row
        // starts at 11 and is 39 characters long.
        const std::string row = said.substr(line + 1, said.find('\n', line + 1) - line - 1);
        // Spaces on both sides keep a word from matching inside a longer one. Regions that are
        // gone are looked for here too, unlike in the Regions window.
        EXPECT_NE(row.find(" " + words + " "), std::string::npos) << row;
    }
    EXPECT_NE(said.find("\nTotal "), std::string::npos);
    // A file against itself: nothing changed, and two files need no process.
    run = RunCommandLine({"--compare", file.string(), file.string()});
    said = run.out;
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(said.find("Changed regions: 0\n"), std::string::npos) << said;

    struct Refusal {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Refusal refusals[] = {
        {{"--snapshot", file.string()}, "--snapshot needs --pid"},
        {{"--compare", file.string()}, "--compare takes two files, or one file and --pid"},
        {{"--pid", pid, "--compare", file.string(), file.string()}, "--compare takes two files"},
        {{"--pid", pid, "--snapshot", "a", "--compare", "b"}, "at a time"},
        {{"--compare", "/nonexistent/a", file.string()}, "cannot open /nonexistent/a"},
        {{"--pid", pid, "--snapshot", "/nonexistent/dir/a"}, "cannot write /nonexistent/dir/a"},
    };
    // A refusal gives status 2 and puts its reason on the error output. The snapshot file still
    // exists, so where it is named the refusal comes from the other arguments.
    for (const Refusal& r : refusals) {
        const CommandLineRun refused = RunCommandLine(r.arguments);
        EXPECT_EQ(refused.status, std::optional<int>(2)) << r.says;
        EXPECT_NE(refused.err.find(r.says), std::string::npos) << refused.err;
    }
    std::filesystem::remove(file);
}

void AddOnePageProcess(FakeProcessServices& fake) {
    FakeProcess& process = fake.Add(42);
    process.modules = {{0x400000, "/bin/answer"}};
    process.regions = {
        {0, 0, 0, kBase, MEM_FREE, PAGE_NOACCESS, 0},
        {kBase, kBase, PAGE_READWRITE, kPage, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE},
        {kBase + kPage, 0, 0, 0 - (kBase + kPage), MEM_FREE, PAGE_NOACCESS, 0}};
    process.memory[kBase] = Bytes(kPage, 3);
}

// Escape (as Enter and the close box) asks before a snapshot never saved is lost: Cancel stays,
// No ends the run; a saved snapshot, or none, ends it at once.
TEST(SnapshotUnsaved, EndingTheRunAsksFirst) {
    FakeProcessServices fake;
    AddOnePageProcess(fake);
    ScopedProcessServices installed(fake);
    CMainDialog dialog;
    std::vector<std::string> asked;
    const auto answerNext = [&asked](QMessageBox::StandardButton answer) {
        ui_test::WhenModalShown([&asked, answer](QWidget*) {
            QMessageBox* box = ui_test::OpenMessageBox();
            ASSERT_NE(box, nullptr);
            asked.push_back(ui_test::MessageBoxText(box));
            box->button(answer)->click();
        });
    };
    const INT_PTR result = ui_test::RunModal(dialog, [&] {
        dialog.m_processTree.SelectItem(dialog.m_processTree.GetRootItem());
        ASSERT_TRUE(dialog.TakeSnapshot());
        answerNext(QMessageBox::Cancel);
        ui_test::Key(dialog, Qt::Key_Escape);
        ui_test::ProcessEvents();
        EXPECT_TRUE(dialog.IsWindowVisible());
        answerNext(QMessageBox::No);
        ui_test::Key(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "The snapshot taken has not been saved. Save it before Memscape ends?");
}

TEST(SnapshotUnsaved, ASavedSnapshotEndsTheRunAtOnce) {
    FakeProcessServices fake;
    AddOnePageProcess(fake);
    ScopedProcessServices installed(fake);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("memscape-unsaved-" + std::to_string(::getpid()) + ".snapshot");
    CMainDialog dialog;
    const INT_PTR result = ui_test::RunModal(dialog, [&] {
        dialog.m_processTree.SelectItem(dialog.m_processTree.GetRootItem());
        ASSERT_TRUE(dialog.TakeSnapshot());
        std::string error;
        ASSERT_TRUE(dialog.SaveSnapshotTo(path.string(), &error)) << error;
        ui_test::Key(dialog, Qt::Key_Escape);
    });
    std::filesystem::remove(path);
    EXPECT_EQ(result, IDCANCEL);
}

// A program whose file name is not UTF-8 (any bytes but '/' and NUL make a name), and names
// that hold no regular file.
TEST(SnapshotCommandLine, NamesThatAreNotUtf8AreKeptAndOnlyRegularFilesAreTaken) {
    namespace fs = std::filesystem;
    std::string made = (fs::temp_directory_path() / "memscape-names-XXXXXX").string();
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    const fs::path folder = made;
    const fs::path program = folder / "helper-\xff\xfe";
    fs::copy_file(HelperProgram(HelperBits::k64), program);
    fs::permissions(program, fs::perms::owner_all);
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(program.string())) << helper.Error();
    const std::string pid = std::to_string(helper.Pid());
    const std::string file = (folder / "a.snapshot").string();

    CommandLineRun run = RunCommandLine({"--pid", pid, "--snapshot", file});
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    Snapshot taken;
    std::string why;
    ASSERT_TRUE(LoadSnapshotFile(file, &taken, &why)) << why;
    EXPECT_EQ(taken.program, program.string());
    bool mapped = false;
    for (const Region& region : taken.regions.regions)
        mapped = mapped || region.name == program.string();
    EXPECT_TRUE(mapped);
    run = RunCommandLine({"--compare", file, file});
    EXPECT_EQ(run.status, std::optional<int>(0)) << run.err;

    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = folder / "link";
    fs::create_symlink(file, link);
    struct Refusal {
        std::vector<std::string> arguments;
        std::string says;
    };
    const Refusal refusals[] = {
        {{"--compare", fifo.string(), file},
         "cannot open " + fifo.string() + ": it is a FIFO (named pipe), not a regular file"},
        {{"--pid", pid, "--snapshot", fifo.string()},
         "cannot write " + fifo.string() + ": it is a FIFO (named pipe), not a regular file"},
        {{"--pid", pid, "--snapshot", link.string()},
         "cannot write " + link.string() + ": it is a symbolic link to " + file},
        {{"--pid", pid, "--snapshot", folder.string()}, "it is a directory, not a regular file"},
    };
    for (const Refusal& r : refusals) {
        const CommandLineRun refused = RunCommandLine(r.arguments);
        EXPECT_EQ(refused.status, std::optional<int>(2)) << r.says;
        EXPECT_NE(refused.err.find(r.says), std::string::npos) << refused.err;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(link));
    helper.Stop();
    fs::remove_all(folder);
}

} // namespace
