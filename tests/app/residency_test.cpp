// View > Colour By Residency, the hover words, View > Watch and File > Save Map As..., on the
// fake (every kind of page, a refused pagemap) and on the real helper (watching it change).
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QImage>

#include "app/command_line.h"
#include "command_line_run.h"
#include "main_dialog_fixture.h"
#include "map/residency_colouring.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"
#include "ui_test_support.h"

namespace {

// The tests drive the dialog through menu commands and direct calls, then compare pixels, menu
// flags and texts with what the process holds. Two fixtures supply that process. Residency fills a
// fake before opening the dialog, so a test can alter regions, residency or an error code and take
// another reading by hand with ReadWindow and ApplyReading. WatchedHelper starts a real program
// first and lets the dialog's own watch notice changes while events are processed. Expected
// residency colours come from the legend through Screen, so a change to the legend needs no change
// here.
constexpr DWORD kBase = 0x10000000;
constexpr DWORD kPage = 4096;
constexpr DWORD kReserved = kBase + 8 * kPage;

// 0xRRGGBB of a legend colour (COLORREF 0x00BBGGRR).
unsigned Screen(BYTE residency) {
    const COLORREF c = ResidencyLegendOf(residency).colour;
    // Red and blue change places and green stays: a COLORREF of 0x00332211 becomes 0x112233, the
    // order in which a picture's pixel is read.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A process of eight committed pages, one of each residency and the rest not present, then
// four reserved pages.
class Residency : public MainDialogFixture {
protected:
    void SetUp() override {
        // The fake gets its regions and residency before Open and the selection, so the first
        // reading already finds them.
        UseFake();
        FakeProcess& process = AddCommittedProcess(kBase, 8);
        process.regions.push_back(
            {kReserved, kReserved, PAGE_READWRITE, 4 * kPage, MEM_RESERVE, 0, MEM_PRIVATE});
        // The free region's size relies on unsigned wrap-around: 0 - 0x1000C000 is 0xEFFF4000,
        // which reaches exactly to the end of the 4 GB address space.
        process.regions.push_back(
            {kReserved + 4 * kPage, 0, 0, 0 - (kReserved + 4 * kPage), MEM_FREE, PAGE_NOACCESS, 0});
        // Only three pages are listed. Pages 3 to 7 have no entry, and the tests below expect such
        // committed pages to be reported as not present.
        process.residency = {{kBase, PAGE_RESIDENCY_EXCLUSIVE},
                             {kBase + kPage, PAGE_RESIDENCY_SHARED},
                             {kBase + 2 * kPage, PAGE_RESIDENCY_SWAPPED}};
        Open();
        // Tests begin with the process selected and the map in state colours, so those that need
        // residency colours send the command themselves.
        dialog->m_processTree.SelectItem(Root(0));
    }

    void Command(UINT id) {
        // The command goes the way a menu choice does, and the pending events are then handled so
        // that a pixel or a menu flag read next reflects it.
        dialog->SendMessage(WM_COMMAND, id, 0);
        ui_test::ProcessEvents();
    }

    // The cell's colour in the detail picture and in the overview.
    std::pair<unsigned, unsigned> Colours(DWORD address) {
        // The detail pixel is stored before the second ShowPage, because that call changes the
        // scale to one eighth and with it the picture that PixelAt reads.
        ShowPage(address);
        const unsigned detail = PixelAt(PageCellPoint(address));
        ShowPage(address, 1.0f / 8);
        return {detail, PixelAt(PageCellPoint(address))};
    }
};

TEST_F(Residency, TheMenusShowTheChoices) {
    CMenu* bar = dialog->GetMenu();
    ASSERT_NE(bar, nullptr);
    const auto state = [&](UINT id) { return bar->GetMenuState(id, MF_BYCOMMAND); };
    // GetMenuState answers -1 for an item that is not in the menu. As -1 has all bits set, the
    // flag tests below would otherwise take a missing item for a checked one.
    ASSERT_NE(state(ID_FILE_SAVE_MAP), static_cast<UINT>(-1));
    // The two colour choices carry the radio mark whether checked or not, so the mask separates
    // the kind of mark from its being set.
    EXPECT_EQ(state(ID_VIEW_COLOUR_STATE) & (MF_CHECKED | MFT_RADIOCHECK),
              MF_CHECKED | MFT_RADIOCHECK);
    EXPECT_EQ(state(ID_VIEW_COLOUR_RESIDENCY) & (MF_CHECKED | MFT_RADIOCHECK), MFT_RADIOCHECK);
    EXPECT_EQ(state(ID_VIEW_WATCH) & MF_CHECKED, 0u);
    Command(ID_VIEW_COLOUR_RESIDENCY);
    Command(ID_VIEW_WATCH);
    EXPECT_EQ(state(ID_VIEW_COLOUR_STATE) & MF_CHECKED, 0u);
    EXPECT_EQ(state(ID_VIEW_COLOUR_RESIDENCY) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(state(ID_VIEW_WATCH) & MF_CHECKED, MF_CHECKED);
    // Another process keeps both choices.
    dialog->m_processTree.SelectItem(nullptr);
    // Clearing the selection first makes this a fresh selection and not a repeat of the current
    // one.
    dialog->SelectProcess(0);
    EXPECT_TRUE(dialog->ColoursByResidency());
    EXPECT_TRUE(dialog->IsWatching());
    // The same command switches the watch off again: it is a toggle, unlike the two colour
    // commands.
    Command(ID_VIEW_WATCH);
    EXPECT_EQ(state(ID_VIEW_WATCH) & MF_CHECKED, 0u);
}

TEST_F(Residency, CommittedPagesTakeTheLegendsColoursInBothPicturesAndStateComesBack) {
    Command(ID_VIEW_COLOUR_RESIDENCY);
    ASSERT_TRUE(dialog->ColoursByResidency());
    struct Case {
        DWORD address;
        unsigned colour;
    };
    const Case cases[] = {
        {kBase, Screen(PAGE_RESIDENCY_EXCLUSIVE)},
        {kBase + kPage, Screen(PAGE_RESIDENCY_SHARED)},
        {kBase + 2 * kPage, Screen(PAGE_RESIDENCY_SWAPPED)},
        {kBase + 7 * kPage, Screen(PAGE_RESIDENCY_NOT_PRESENT)},
        // Reserved and free pages keep their state's colours.
        {kReserved, 0x0000FF},
        {kBase - kPage, 0x00FF00},
    };
    for (const Case& c : cases) {
        // Both halves of the pair must equal the one expected colour, so a cell drawn rightly in
        // detail but wrongly in the overview fails too. The address is printed in hex to name the
        // case.
        EXPECT_EQ(Colours(c.address), std::make_pair(c.colour, c.colour)) << std::hex << c.address;
    }
    Command(ID_VIEW_COLOUR_STATE);
    EXPECT_FALSE(dialog->ColoursByResidency());
    // Page 0 is committed, so it returns to the red of its state in both pictures.
    EXPECT_EQ(Colours(kBase), std::make_pair(0xFF0000u, 0xFF0000u));
}

TEST_F(Residency, TheFiveLegendColoursReadApartFromEachOtherAndFromTheStatesThatStay) {
    // The list starts with colours that can still be on the map beside the legend's, such as blue
    // for reserved and green for free. The red of committed pages is left out, since residency
    // colours replace it.
    std::vector<unsigned> colours{0x0000FF, 0x00FF00, 0x404040, 0xFFFF00};
    for (const ResidencyLegendEntry& entry : kResidencyLegend) {
        const unsigned colour = Screen(entry.residency);
        for (unsigned other : colours) {
            // At least a fifth of the range apart in one channel.
            int far = 0;
            // The largest difference over the three channels counts, not their sum. 0x404040 and
            // 0x407340 would just pass, as 0x73 - 0x40 is 51, a fifth of 255.
            for (int shift : {0, 8, 16})
                far = std::max(
                    far, std::abs(int((colour >> shift) & 0xFF) - int((other >> shift) & 0xFF)));
            EXPECT_GE(far, 51) << entry.words << " against " << std::hex << other;
        }
        // Added after its own checks, a colour is compared with the entries that follow it and not
        // with itself.
        colours.push_back(colour);
    }
}

TEST_F(Residency, TheHoverReadOutAndTheInformationBoxSayWhereThePageLives) {
    // In state colours the read-out has no residency line; choosing the residency colours adds it
    // below the same two lines.
    EXPECT_EQ(dialog->DescribePage(kBase), "0x10000000\nCommitted, private, read, write");
    Command(ID_VIEW_COLOUR_RESIDENCY);
    EXPECT_EQ(dialog->DescribePage(kBase), "0x10000000\nCommitted, private, read, write\n"
                                           "Residency: resident, exclusive (vermillion)");
    EXPECT_NE(dialog->DescribePage(kBase + kPage).find("resident, shared (orange)"),
              std::string::npos);
    EXPECT_NE(dialog->DescribePage(kBase + 2 * kPage).find("swapped (reddish purple)"),
              std::string::npos);
    EXPECT_NE(dialog->DescribePage(kBase + 5 * kPage).find("not present (sky blue)"),
              std::string::npos);
    // Pages that are not committed have no residency.
    EXPECT_EQ(dialog->DescribePage(kReserved).find("Residency"), std::string::npos);

    const std::string said = InformationBoxOf(kBase + 2 * kPage);
    EXPECT_NE(said.find("Residency: swapped"), std::string::npos) << said;
}

TEST_F(Residency, ARefusedPagemapLeavesStateColoursAndSaysWhy) {
    // The error is set after SetUp has selected the process, so it is the command that meets the
    // refusal.
    fake.processes[0].residencyError = EACCES;
    Command(ID_VIEW_COLOUR_RESIDENCY);
    // The command is accepted, yet committed pages stay red, and the reason appears in the hover
    // text instead of a residency.
    EXPECT_EQ(Colours(kBase), std::make_pair(0xFF0000u, 0xFF0000u));
    EXPECT_NE(dialog->DescribePage(kBase).find(
                  "Residency unknown: /proc/42/pagemap cannot be read: Permission denied"),
              std::string::npos)
        << dialog->DescribePage(kBase);
}

TEST_F(Residency, AReadingWhosePagesCannotBeReadIsOfAnEndedProcessOnlyWhenItHasExited) {
    // The mappings are read, then the pages cannot be: the process has exited meanwhile, or
    // it lives and refuses its pagemap.
    fake.processes[0].residencyError = ESRCH;
    // The error stays ESRCH in both rounds and only the access problem differs, so the error
    // number alone must not mark a process as ended.
    for (const bool exited : {true, false}) {
        fake.processes[0].problem =
            AccessProblemOf(exited ? ACCESS_PROBLEM_EXITED : ACCESS_PROBLEM_NONE);
        WindowReading reading;
        CProcessTable::ReadWindow(42, 0, dialog->m_addressMap.GetPageCount(), &reading);
        EXPECT_EQ(reading.ended, exited);
    }
}

TEST_F(Residency, AReadingRepaintsExactlyTheCellsThatChanged) {
    Command(ID_VIEW_COLOUR_RESIDENCY);
    WindowReading reading;
    CProcessTable::ReadWindow(42, 0, dialog->m_addressMap.GetPageCount(), &reading);
    // Nothing has changed since the page map was first shown, so applying an equal reading counts
    // no cell. This is the baseline for the count below.
    EXPECT_EQ(dialog->ApplyReading(reading), 0u);

    // Page 3 is touched, page 0 goes to swap, and the reserved pages become committed.
    FakeProcess& process = fake.processes[0];
    process.residency[kBase + 3 * kPage] = PAGE_RESIDENCY_EXCLUSIVE;
    process.residency[kBase] = PAGE_RESIDENCY_SWAPPED;
    // Index 2 is the reserved region that SetUp added. Its four pages all change state, though
    // only the first gets a residency entry.
    process.regions[2].State = MEM_COMMIT;
    process.regions[2].Protect = PAGE_READWRITE;
    process.residency[kReserved] = PAGE_RESIDENCY_EXCLUSIVE;
    CProcessTable::ReadWindow(42, 0, dialog->m_addressMap.GetPageCount(), &reading);
    // Six cells: page 0, page 3 and the four pages that were reserved. Page 1 was read again as
    // well but is unchanged, so it does not count.
    EXPECT_EQ(dialog->ApplyReading(reading), 6u);
    EXPECT_EQ(Colours(kBase),
              std::make_pair(Screen(PAGE_RESIDENCY_SWAPPED), Screen(PAGE_RESIDENCY_SWAPPED)));
    EXPECT_EQ(Colours(kBase + 3 * kPage).first, Screen(PAGE_RESIDENCY_EXCLUSIVE));
    EXPECT_EQ(Colours(kReserved).first, Screen(PAGE_RESIDENCY_EXCLUSIVE));
    // The second page of the newly committed region has no residency entry, so it shows as not
    // present beside its exclusive neighbour.
    EXPECT_EQ(Colours(kReserved + kPage).first, Screen(PAGE_RESIDENCY_NOT_PRESENT));
    EXPECT_EQ(Colours(kBase + kPage).first, Screen(PAGE_RESIDENCY_SHARED));
}

// A file mapped over the reserved pages between two readings: the read-out names it with its
// words, and a reading of the same mappings changes no page and keeps the name.
TEST_F(Residency, AReadingRenewsTheNamesWithTheWords) {
    FakeProcess& process = fake.processes[0];
    process.regions[2] = {kReserved,  kReserved,     PAGE_READONLY, 4 * kPage,
                          MEM_COMMIT, PAGE_READONLY, MEM_MAPPED};
    process.names[{0, kReserved}] = "/data/new.bin";
    WindowReading reading;
    // The first round turns four reserved pages into mapped ones; the second reads the same
    // mappings again and must count 0 without losing the name.
    for (const DWORD changed : {4u, 0u}) {
        SCOPED_TRACE(changed);
        CProcessTable::ReadWindow(42, 0, dialog->m_addressMap.GetPageCount(), &reading);
        EXPECT_EQ(dialog->ApplyReading(reading), changed);
        // The page asked about is the region's second, so the name has to be found for an address
        // inside the mapping and not just at its start.
        const std::string text = dialog->DescribePage(kReserved + kPage);
        EXPECT_NE(text.find("Committed, mapped, read\n/data/new.bin"), std::string::npos) << text;
    }
}

// The saved picture's pixel of a page: one pixel a page, address 0 at the lower left.
unsigned SavedPixel(const QImage& image, DWORD address) {
    // For 0x10000000 the page is 65536, giving column 0 and row 1023 - 64 = 959. The highest page,
    // 1048575, lands at column 1023 of row 0.
    const DWORD page = address / kPage;
    // The mask drops the alpha byte that QImage::pixel returns, leaving 0xRRGGBB.
    return image.pixel(static_cast<int>(page % 1024), static_cast<int>(1023 - page / 1024)) &
           0xFFFFFF;
}

TEST_F(Residency, SavedMapHasOnePixelAPageInTheColoursOnShow) {
    // The process id in the folder's name keeps test programs running at the same time out of each
    // other's files, which the count at the end depends on.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("memscape-save-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string state = (folder / "state.png").string();
    const std::string residency = (folder / "residency.png").string();
    std::string error;
    // Saved before the residency command, since SaveMapTo takes the colours in force at the time
    // of the call.
    ASSERT_TRUE(dialog->SaveMapTo(state, &error)) << error;
    Command(ID_VIEW_COLOUR_RESIDENCY);
    ASSERT_TRUE(dialog->SaveMapTo(residency, &error)) << error;

    const QImage byState(QString::fromStdString(state));
    ASSERT_EQ(byState.size(), QSize(1024, 1024));
    EXPECT_EQ(SavedPixel(byState, kBase), 0xFF0000u);
    EXPECT_EQ(SavedPixel(byState, kReserved), 0x0000FFu);
    EXPECT_EQ(SavedPixel(byState, 0), 0x00FF00u);
    const QImage byResidency(QString::fromStdString(residency));
    EXPECT_EQ(SavedPixel(byResidency, kBase), Screen(PAGE_RESIDENCY_EXCLUSIVE));
    EXPECT_EQ(SavedPixel(byResidency, kBase + kPage), Screen(PAGE_RESIDENCY_SHARED));
    EXPECT_EQ(SavedPixel(byResidency, kBase + 2 * kPage), Screen(PAGE_RESIDENCY_SWAPPED));
    EXPECT_EQ(SavedPixel(byResidency, kBase + 3 * kPage), Screen(PAGE_RESIDENCY_NOT_PRESENT));
    EXPECT_EQ(SavedPixel(byResidency, kReserved), 0x0000FFu);

    // A name that cannot take the file (a folder is there) fails and leaves nothing behind.
    const std::filesystem::path taken = folder / "taken.png";
    std::filesystem::create_directory(taken);
    EXPECT_FALSE(dialog->SaveMapTo(taken.string(), &error));
    EXPECT_NE(error.find("taken.png cannot be written"), std::string::npos) << error;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    // Three entries are the two pictures and the folder taken.png. A partly written file left by
    // the failed save would make it four.
    EXPECT_EQ(files, 3u);
    std::filesystem::remove_all(folder);
}

// The real helper, watched while it touches pages.
class WatchedHelper : public MainDialogFixture {
protected:
    void SetUp() override {
        // The helper must be running before the dialog opens and looks for its process id. A fatal
        // failure here keeps the test body from running.
        ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {"--residency"}))
            << helper.Error();
        Open();
        // Watched through the lowest window, whose cells are pages.
        ASSERT_TRUE(SelectProcessInLowestWindow(static_cast<DWORD>(helper.Pid())));
        ASSERT_GE(dialog->Shown().process, 0);
        dialog->SetColourByResidency(true);
    }

    // The page number serves directly as index because the window on show starts at address 0.
    BYTE At(unsigned long address) const { return dialog->Residency().At(address / kPage); }

    HelperProcess helper;
};

TEST_F(WatchedHelper, TouchedPagesChangeTheirCellsAndNoOthers) {
    const unsigned long watched = HELPER_RES_WATCHED;
    // The page must start out not present, or its later change to exclusive would prove nothing.
    ASSERT_EQ(At(watched + kPage), PAGE_RESIDENCY_NOT_PRESENT);
    // This is a copy on purpose: later readings change the dialog's values, and a reference would
    // compare them with themselves.
    const std::vector<BYTE> before = dialog->Residency().Values();
    dialog->SendMessage(WM_COMMAND, ID_VIEW_WATCH, 0);
    ASSERT_TRUE(dialog->IsWatching());
    ASSERT_TRUE(helper.Signal(SIGUSR1, "touched"));
    // A reading under way as the helper touched its pages may have seen the last one and not
    // the first: wait for one that sees them all.
    ASSERT_TRUE(ui_test::ProcessEventsUntil(
        [&] {
            for (const unsigned page : {1u, 2u, 7u})
                if (At(watched + page * kPage) != PAGE_RESIDENCY_EXCLUSIVE)
                    return false;
            return true;
        },
        std::chrono::seconds(30)));
    const std::vector<BYTE>& after = dialog->Residency().Values();
    std::vector<DWORD> changed;
    for (DWORD page = 0; page < after.size(); ++page) {
        // The whole window is compared, not just the watched pages, so a stray change elsewhere
        // adds to the list and fails the test. Pages are visited in ascending order, which the
        // expected list follows.
        if (after[page] != before[page])
            changed.push_back(page);
    }
    const DWORD first = HELPER_RES_WATCHED / kPage;
    EXPECT_EQ(changed, (std::vector<DWORD>{first + 1, first + 2, first + 7}));
    ShowPage(watched + 2 * kPage);
    EXPECT_EQ(PixelAt(PageCellPoint(watched + 2 * kPage)), Screen(PAGE_RESIDENCY_EXCLUSIVE));
    // Page 3 lies next to a touched page and was not touched, so its cell must keep the old
    // colour.
    EXPECT_EQ(PixelAt(PageCellPoint(watched + 3 * kPage)), Screen(PAGE_RESIDENCY_NOT_PRESENT));
}

TEST_F(WatchedHelper, AnEndedHelperStopsTheWatchWithItsMessageAndThePictureStays) {
    dialog->SendMessage(WM_COMMAND, ID_VIEW_WATCH, 0);
    ShowPage(HELPER_RES_TOUCHED);
    const unsigned shown = PixelAt(PageCellPoint(HELPER_RES_TOUCHED));
    EXPECT_EQ(shown, Screen(PAGE_RESIDENCY_EXCLUSIVE));
    std::string said;
    // The handler is set up before the helper is killed, because the message box is modal and
    // needs something to close it. It stores the text in said, which the wait below looks at.
    ui_test::WhenModalShown([&](QWidget*) {
        QMessageBox* box = ui_test::OpenMessageBox();
        said = ui_test::MessageBoxText(box);
        ui_test::CloseMessageBox(box);
    });
    const DWORD pid = static_cast<DWORD>(helper.Pid());
    helper.Kill();
    // Both conditions are needed: the watch must be off and the message read. Waiting for one
    // alone could end before the other has happened.
    ASSERT_TRUE(ui_test::ProcessEventsUntil([&] { return !dialog->IsWatching() && !said.empty(); },
                                            std::chrono::seconds(30)));
    EXPECT_EQ(said, "Watching stopped: process " + std::to_string(pid) + " has ended.");
    // The view has not moved since the first pixel was taken, so an equal colour shows that the
    // last picture was kept.
    EXPECT_EQ(PixelAt(PageCellPoint(HELPER_RES_TOUCHED)), shown);
}

TEST_F(WatchedHelper, StartedInResidencyColoursTheMapShowsThemAtOnce) {
    CMainDialog started;
    // Process and colouring are chosen before Create, so the dialog must apply them while it
    // starts, without a later command.
    started.SetStartProcess(static_cast<DWORD>(helper.Pid()), 0);
    started.SetColourByResidency(true);
    ASSERT_TRUE(started.Create(IDD_MEMSCAPE_DIALOG));
    ASSERT_NE(started.Shown().process, -1);
    EXPECT_TRUE(started.Residency().Known()) << started.Residency().Why();
    EXPECT_EQ(started.Residency().At(HELPER_RES_TOUCHED / kPage), PAGE_RESIDENCY_EXCLUSIVE);
    // The map must point to this dialog's own residency object; equal values in another object
    // would not do.
    EXPECT_EQ(started.m_addressMap.GetColouring(), &started.Residency());
    started.DestroyWindow();
}

// --save-map through window 0 (as a script names it), and without --window what the window
// shows first: Whole Process, for the 64-bit helper.
TEST_F(WatchedHelper, CommandLineSavesTheMapOfAWindowOrTheWholeProcess) {
    const std::string pid = std::to_string(helper.Pid());
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("memscape-cli-" + std::to_string(getpid()) + ".png"))
                                 .string();
    const std::string whole = path + ".whole.png";
    for (const char* colour : {"state", "residency"}) {
        SCOPED_TRACE(colour);
        EXPECT_EQ(RunCommandLine({"--pid", pid, "--save-map", path, "--colour", colour}).status,
                  std::optional<int>(0));
        EXPECT_EQ(RunCommandLine(
                      {"--pid", pid, "--window", "whole", "--save-map", whole, "--colour", colour})
                      .status,
                  std::optional<int>(0));
        const QImage opened(QString::fromStdString(path));
        // A picture of window 0 is 1024 pixels wide, so a narrower one shows that leaving out
        // --window did not select that window.
        EXPECT_LT(opened.width(), 1024);
        EXPECT_EQ(opened, QImage(QString::fromStdString(whole)));

        // This run overwrites the picture at path, which has already been loaded and compared.
        EXPECT_EQ(
            RunCommandLine({"--pid", pid, "--window", "0", "--save-map", path, "--colour", colour})
                .status,
            std::optional<int>(0));
        const QImage image(QString::fromStdString(path));
        ASSERT_EQ(image.size(), QSize(1024, 1024));
        // In state colours the touched, untouched and forked pages are all committed and hence
        // red; only the residency round tells them apart.
        const bool byResidency = std::string(colour) == "residency";
        EXPECT_EQ(SavedPixel(image, HELPER_RES_TOUCHED),
                  byResidency ? Screen(PAGE_RESIDENCY_EXCLUSIVE) : 0xFF0000u);
        EXPECT_EQ(SavedPixel(image, HELPER_RES_UNTOUCHED),
                  byResidency ? Screen(PAGE_RESIDENCY_NOT_PRESENT) : 0xFF0000u);
        EXPECT_EQ(SavedPixel(image, HELPER_RES_FORKED),
                  byResidency ? Screen(PAGE_RESIDENCY_SHARED) : 0xFF0000u);
        // Reserved and free pages must look the same in both rounds, as residency applies to
        // committed pages only.
        EXPECT_EQ(SavedPixel(image, static_cast<DWORD>(kHelperRegions[1].address)), 0x0000FFu);
        EXPECT_EQ(SavedPixel(image, HELPER_RES_TOUCHED - kPage), 0x00FF00u);
    }
    std::remove(path.c_str());
    std::remove(whole.c_str());
}

} // namespace
