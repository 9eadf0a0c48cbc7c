// View > Colour By's colourings by the pages' frames in the main dialog, over the fake: the
// menu's items and why three of them are disabled, the cells' colours, the hover read-out and
// the information box, the watch, and a user without the capability on this machine.
#include <QMessageBox>
#include <gtest/gtest.h>

#include <unistd.h>

#include "main_dialog_fixture.h"
#include "map/frame_colouring.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"
#include "tests/helpers/other_user.h"
#include "ui_test_support.h"

namespace {

// Drives the main dialog over fake process services and checks that a frame colouring gives the
// same answer wherever it shows: menu, painted cell, hover text, information box and legend
// counts. The fixture lays down one process with known frames before the dialog opens; a test then
// sends menu commands and compares what is painted with the colouring's own legend, reached
// through its keys. To play the watch, a test alters the fake's frames, takes a reading and hands
// it to the dialog or its document. The last test stands apart: it uses the real machine, in a
// child process under another user.
constexpr DWORD kBase = 0x10000000;
constexpr DWORD kPage = 4096;

// Red is the low byte of a COLORREF but the high one of a pixel's 0xRRGGBB, so red and blue change
// places: 0x563412 comes out as 0x123456.
unsigned Screen(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Eight committed pages: active, inactive, locked and on no list, the first three on node 0,
// the fourth on node 1, mapped once to 12 times; the rest not present.
class FrameColoursDialog : public MainDialogFixture {
protected:
    // A test calls this itself, rather than SetUp, so that it can choose the access problem. The
    // fake is filled before Open(), so the dialog meets the finished process and the problem from
    // the start.
    void Make(PROCESS_ACCESS_PROBLEM framesProblem = {}) {
        UseFake();
        fake.framesProblem = framesProblem;
        FakeProcess& process = AddCommittedProcess(kBase, 8);
        // The size is worked out in 32-bit unsigned arithmetic, where 0 - 0x10008000 wraps to
        // 0xEFFF8000. The free region therefore ends exactly at 4 GB.
        process.regions.push_back(
            {kBase + 8 * kPage, 0, 0, 0 - (kBase + 8 * kPage), MEM_FREE, PAGE_NOACCESS, 0});
        const std::uint64_t lru = KpfBit(KPF_LRU);
        // One page for each answer of Kernel Lists. The last word is 0: without KPF_LRU the page
        // is in memory but on no list.
        const std::uint64_t flags[] = {lru | KpfBit(KPF_ACTIVE) | KpfBit(KPF_ANON),
                                       lru | KpfBit(KPF_ANON),
                                       lru | KpfBit(KPF_UNEVICTABLE) | KpfBit(KPF_MLOCKED), 0};
        // One count for each class of Sharing: once, twice, 3 to 9, and 10 or more.
        const DWORD counts[] = {1, 2, 5, 12};
        for (int i = 0; i < 4; ++i) {
            const ULONGLONG page = kBase + ULONGLONG{kPage} * i;
            // Pages 4 to 7 get neither a residency nor a frame, and the tests expect them as "not
            // in memory".
            process.residency[page] = PAGE_RESIDENCY_EXCLUSIVE;
            process.frames[page] =
                PAGE_FRAME{flags[i], counts[i], static_cast<std::int16_t>(i / 3)};
        }
        Open();
        dialog->m_processTree.SelectItem(Root(0));
    }

    // Sends what choosing the menu item sends, then lets the pending events run, so that the
    // repaint is done before a test reads pixels.
    void Command(UINT id) {
        dialog->SendMessage(WM_COMMAND, id, 0);
        ui_test::ProcessEvents();
    }

    // An id that is not in the menu gives static_cast<UINT>(-1), which is how a test sees that an
    // item is absent.
    UINT State(UINT id) { return dialog->GetMenu()->GetMenuState(id, MF_BYCOMMAND); }

    // ShowPage comes first, so that the cell is on show when its pixel is read.
    unsigned Cell(DWORD address) {
        ShowPage(address);
        return PixelAt(PageCellPoint(address));
    }

    // The colour of the swatch a colouring gives a page, from the key on show.
    unsigned Swatch(DWORD address) {
        // The window starts at address 0, so a page's key is at its page number: 0x10000000 / 4096
        // is 65536. The key is in turn an index into the legend. A frame colouring must be the one
        // on show.
        const CFrameColouring& frames = dialog->Frames();
        return Screen(frames.Legend()[frames.Keys()[address / kPage]].colour);
    }
};

TEST_F(FrameColoursDialog, EachColouringIsAChoiceOfColourByAndPaintsItsSwatches) {
    Make();
    // With the frames readable the item that gives the reason is not in the menu at all, rather
    // than empty or disabled.
    EXPECT_EQ(State(ID_VIEW_COLOUR_WHY), static_cast<UINT>(-1)) << "nothing to explain";
    struct Case {
        UINT id;
        DWORD address;
        const char* words;
    };
    // Pages 0 to 3 are those with frames; page 5 stands for the committed pages without one.
    const Case cases[] = {
        {ID_VIEW_COLOUR_LISTS, kBase, "active"},
        {ID_VIEW_COLOUR_LISTS, kBase + kPage, "inactive"},
        {ID_VIEW_COLOUR_LISTS, kBase + 2 * kPage, "unevictable or locked"},
        {ID_VIEW_COLOUR_LISTS, kBase + 5 * kPage, "not in memory"},
        {ID_VIEW_COLOUR_SHARING, kBase, "mapped once"},
        {ID_VIEW_COLOUR_SHARING, kBase + kPage, "mapped twice"},
        {ID_VIEW_COLOUR_SHARING, kBase + 2 * kPage, "mapped 3 to 9 times"},
        {ID_VIEW_COLOUR_SHARING, kBase + 3 * kPage, "mapped 10 or more times"},
        {ID_VIEW_COLOUR_PAGE_SIZE, kBase, "4 KB page"},
        {ID_VIEW_COLOUR_NODE, kBase, "node 0"},
        {ID_VIEW_COLOUR_NODE, kBase + 3 * kPage, "node 1"},
        {ID_VIEW_COLOUR_NODE, kBase + 5 * kPage, "not in memory"},
    };
    for (const Case& c : cases) {
        Command(c.id);
        EXPECT_EQ(State(c.id) & MF_CHECKED, MF_CHECKED) << c.words;
        EXPECT_EQ(State(ID_VIEW_COLOUR_STATE) & MF_CHECKED, 0u) << c.words;
        const CFrameColouring& frames = dialog->Frames();
        // Fatal, because the next lines index the keys, which need a colouring that is known.
        ASSERT_TRUE(frames.Known()) << frames.Why();
        // The words show that the page got the right key; the pixel below shows that the map
        // paints that key's swatch. Either could fail alone.
        EXPECT_EQ(frames.Legend()[frames.Keys()[c.address / kPage]].words, c.words);
        EXPECT_EQ(Cell(c.address), Swatch(c.address)) << c.words;
    }
    // Two nodes through the fake: two swatches of their own.
    EXPECT_NE(Swatch(kBase), Swatch(kBase + 3 * kPage));
    // Free pages keep their state's colour.
    EXPECT_EQ(Cell(kBase - kPage), 0x00FF00u);
    Command(ID_VIEW_COLOUR_STATE);
    EXPECT_EQ(Cell(kBase), 0xFF0000u);
    EXPECT_EQ(State(ID_VIEW_COLOUR_NODE) & MF_CHECKED, 0u);
}

TEST_F(FrameColoursDialog, TheHoverAndTheInformationBoxGiveTheSwatchAndEveryFlag) {
    Make();
    Command(ID_VIEW_COLOUR_LISTS);
    EXPECT_EQ(dialog->DescribePage(kBase),
              "0x10000000\nCommitted, private, read, write\nKernel Lists: active (vermillion)\n"
              "In memory: active, anonymous, mapped once");
    // The box's text is matched with spaces where the hover text has line breaks. This page lacks
    // KPF_ANON, so it is called a file's page although its region is private.
    const std::string said = InformationBoxOf(kBase + 2 * kPage);
    EXPECT_NE(said.find("Kernel Lists: unevictable or locked (reddish purple) In memory: "
                        "unevictable, locked, a file's page, mapped 5 times"),
              std::string::npos)
        << said;
    // Another colouring changes the swatch's line alone: the last line still lists the page's
    // flags, as under Kernel Lists.
    Command(ID_VIEW_COLOUR_SHARING);
    EXPECT_EQ(dialog->DescribePage(kBase + 2 * kPage),
              "0x10002000\nCommitted, private, read, write\nSharing: mapped 3 to 9 times "
              "(vermillion)\nIn memory: unevictable, locked, a file's page, mapped 5 times");
    // Memory Node reads the nodes alone (it needs no privilege), and its words say no more.
    Command(ID_VIEW_COLOUR_NODE);
    EXPECT_NE(dialog->DescribePage(kBase + 3 * kPage).find("In memory: node 1"), std::string::npos);
}

TEST_F(FrameColoursDialog, AWatchReadingRepaintsTheCellsWhoseSwatchChanged) {
    Make();
    Command(ID_VIEW_COLOUR_LISTS);
    const unsigned active = Cell(kBase);
    // Without KPF_ACTIVE the page is still on the lists, now the inactive one. The dialog's colour
    // is kept above, before this change.
    fake.processes[0].frames[kBase].KernelFlags = KpfBit(KPF_LRU);
    WindowReading reading;
    // Says which parts of the frames to read, so it must be set before ReadWindow.
    reading.framesWhat = PAGE_FRAME_ALL;
    CProcessTable::ReadWindow(42, 0, dialog->m_addressMap.GetPageCount(), &reading);
    // The result is the number of cells that changed: one page was altered out of the whole
    // window.
    EXPECT_EQ(dialog->ApplyReading(reading), 1u);
    EXPECT_NE(Cell(kBase), active);
    EXPECT_EQ(Cell(kBase), Swatch(kBase + kPage)) << "now inactive, as the second page";
}

TEST_F(FrameColoursDialog, WhereTheFramesAreHiddenThreeItemsAreDisabledWithTheReason) {
    Make(AccessProblemOf(ACCESS_PROBLEM_FRAMES_HIDDEN));
    for (const UINT id : {ID_VIEW_COLOUR_LISTS, ID_VIEW_COLOUR_PAGE_SIZE, ID_VIEW_COLOUR_SHARING})
        EXPECT_EQ(State(id) & MF_GRAYED, MF_GRAYED) << id;
    EXPECT_EQ(State(ID_VIEW_COLOUR_NODE) & MF_GRAYED, 0u);
    char why[512] = "";
    // The reason is the text of a menu item, so it is read from the menu by the item's id.
    dialog->GetMenu()->GetMenuString(ID_VIEW_COLOUR_WHY, why, sizeof why, MF_BYCOMMAND);
    EXPECT_NE(std::string(why).find("cap_sys_admin"), std::string::npos) << why;
    EXPECT_NE(std::string(why).find("run Memscape as root"), std::string::npos) << why;
    // Memory Node still works.
    Command(ID_VIEW_COLOUR_NODE);
    EXPECT_TRUE(dialog->Frames().Known());
    EXPECT_EQ(Cell(kBase + 3 * kPage), Swatch(kBase + 3 * kPage));
    EXPECT_NE(dialog->DescribePage(kBase).find("In memory: node 0"), std::string::npos)
        << dialog->DescribePage(kBase);
}

TEST_F(FrameColoursDialog, TheWholeProcessLayoutIsColouredTheSameWay) {
    Make();
    Command(ID_VIEW_WHOLE_PROCESS);
    Command(ID_VIEW_COLOUR_SHARING);
    const WholeLayout* layout = dialog->m_addressMap.GetLayout();
    ASSERT_NE(layout, nullptr);
    // The checks below expect one page's words from one cell. With a larger shift a cell would
    // cover several pages.
    ASSERT_EQ(layout->Shift(), 0u) << "a cell a page";
    const CFrameColouring& frames = dialog->Frames();
    ASSERT_TRUE(frames.Known()) << frames.Why();
    for (const auto& [address, words] :
         {std::pair<DWORD, const char*>{kBase, "mapped once"}, {kBase + kPage, "mapped twice"}}) {
        // In this layout a cell's number is not the page number, so CellOf finds the index into
        // the keys.
        std::uint32_t cell = 0;
        ASSERT_TRUE(layout->CellOf(address, &cell));
        EXPECT_EQ(frames.Legend()[frames.Keys()[cell]].words, words);
        EXPECT_NE(dialog->DescribeCell(cell).find(std::string("Sharing: ") + words),
                  std::string::npos)
            << dialog->DescribeCell(cell);
        COLORREF colour = 0;
        // A frame's swatch replaces the colour of a committed page, while free pages keep theirs,
        // so the cell's flags must say committed here.
        const PageFlags word = PF_COMMITTED | PF_PRIVATE | PF_CAN_READ | PF_CAN_WRITE;
        frames.ColourCells(cell, &word, 1, &colour);
        EXPECT_EQ(colour, frames.Legend()[frames.Keys()[cell]].colour);
    }
    // A watch's reading of the layout: the cell of the page now mapped twice changes, alone.
    fake.processes[0].frames[kBase].MapCount = 2;
    LayoutReading reading;
    reading.framesWhat = dialog->Document().FramesWanted();
    // Read in the order and at the page size of the layout on show, so that cell numbers mean the
    // same in both.
    ReadProcessLayout(42, kPage, layout->Order(), false, &reading);
    EXPECT_EQ(dialog->Document().TakeLayoutReading(reading), 1u);
    std::uint32_t cell = 0;
    // The layout is asked for again, so that the check does not rest on the earlier pointer after
    // a reading was taken.
    ASSERT_TRUE(dialog->m_addressMap.GetLayout()->CellOf(kBase, &cell));
    EXPECT_EQ(frames.Legend()[frames.Keys()[cell]].words, "mapped twice");
}

// The count of the swatch of those words in the key on show, or -1 where it has none.
long long KeyCount(const CLegendKey& key, const std::string& words) {
    // Compares the start of the words, so a caller may give just their beginning, and "active"
    // does not match "inactive". The first match is taken.
    for (const LegendSwatch& swatch : key.Swatches()) {
        if (swatch.words.rfind(words, 0) == 0)
            return static_cast<long long>(swatch.cells);
    }
    return -1;
}

TEST_F(FrameColoursDialog, TheLegendShowsTheKeyOnShowWithItsCountsAndFollowsEveryChange) {
    Make();
    Command(ID_VIEW_LEGEND);
    CLegendWindow* legend = dialog->GetLegendWindow();
    ASSERT_NE(legend, nullptr);
    ASSERT_TRUE(legend->IsWindowVisible());
    // A reference to the window's own key, so the counts below are the current ones after each
    // command.
    const CLegendKey& key = legend->m_key;
    char title[256] = "";
    legend->m_title.GetWindowText(title, sizeof title);
    EXPECT_STREQ(title, "State of process 42, the window at 0x0000000000000000");
    EXPECT_EQ(KeyCount(key, "committed"), 8);
    // 4 GB in pages of 4096 bytes is 0x100000 cells; the eight committed ones leave 1048568.
    EXPECT_EQ(KeyCount(key, "free"), 0x100000 - 8);

    Command(ID_VIEW_COLOUR_LISTS);
    legend->m_title.GetWindowText(title, sizeof title);
    EXPECT_EQ(std::string(title).rfind("Kernel Lists of process 42", 0), 0u) << title;
    EXPECT_EQ(KeyCount(key, "active"), 1);
    EXPECT_EQ(KeyCount(key, "inactive"), 1);
    EXPECT_EQ(KeyCount(key, "unevictable or locked"), 1);
    EXPECT_EQ(KeyCount(key, "in memory, on no list"), 1);
    // The four pages without a frame; with the four single counts above they make up the eight
    // committed pages.
    EXPECT_EQ(KeyCount(key, "not in memory"), 4);
    EXPECT_EQ(KeyCount(key, "committed"), -1) << "committed pages take the colouring's swatches";
    std::uint64_t all = 0;
    // The sum would show a cell that was left out or counted twice.
    for (const LegendSwatch& swatch : key.Swatches())
        all += swatch.cells;
    EXPECT_EQ(all, 0x100000u) << "every cell in one swatch";

    Command(ID_VIEW_COLOUR_NODE);
    EXPECT_EQ(KeyCount(key, "node 0"), 3);
    EXPECT_EQ(KeyCount(key, "node 1"), 1);

    // A reading that moves a page onto another list is counted at once.
    Command(ID_VIEW_COLOUR_LISTS);
    fake.processes[0].frames[kBase].KernelFlags = KpfBit(KPF_LRU);
    WindowReading reading;
    reading.framesWhat = dialog->Document().FramesWanted();
    CProcessTable::ReadWindow(42, 0, dialog->m_addressMap.GetPageCount(), &reading);
    dialog->ApplyReading(reading);
    // 0 and not -1: a swatch stays in the key when its last page leaves it.
    EXPECT_EQ(KeyCount(key, "active"), 0);
    EXPECT_EQ(KeyCount(key, "inactive"), 2);

    Command(ID_VIEW_COLOUR_RESIDENCY);
    EXPECT_EQ(KeyCount(key, "resident, exclusive"), 4);
    // Closed, it counts nothing until opened again, then shows what is on show.
    legend->SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(legend->IsWindowVisible());
    Command(ID_VIEW_COLOUR_STATE);
    Command(ID_VIEW_LEGEND);
    // The reference taken at the start still serves, since closing hides the window and keeps its
    // key.
    EXPECT_EQ(KeyCount(key, "committed"), 8);
}

// On this machine, a user without the capability: the dialog, made in a child that has become
// an unused user, disables the three and says why.
TEST(FrameColoursOfAnotherUser, AreDisabledWithTheReason) {
    // Expectations that fail in the child would not reach this process, so the child counts its
    // failures and returns them as its status: 0 is success, 5 the highest count, and 10, above
    // any count, means that the dialog was not created.
    const std::optional<int> status = RunAsUser(UnusedUid(), [] {
        CMainDialog dialog;
        if (!dialog.Create(IDD_MEMSCAPE_DIALOG))
            return 10;
        CMenu* bar = dialog.GetMenu();
        int failures = 0;
        for (const UINT id :
             {ID_VIEW_COLOUR_LISTS, ID_VIEW_COLOUR_PAGE_SIZE, ID_VIEW_COLOUR_SHARING})
            failures += (bar->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) == 0;
        // The opposite of the loop's check: Memory Node counts as a failure when it is greyed.
        failures += (bar->GetMenuState(ID_VIEW_COLOUR_NODE, MF_BYCOMMAND) & MF_GRAYED) != 0;
        char why[512] = "";
        bar->GetMenuString(ID_VIEW_COLOUR_WHY, why, sizeof why, MF_BYCOMMAND);
        failures += std::string(why).find("cap_sys_admin") == std::string::npos;
        dialog.DestroyWindow();
        return failures;
    });
    // No status means that the child could not become the other user, which is no verdict on the
    // dialog.
    if (!status)
        GTEST_SKIP() << "this test must run as root to become another user";
    EXPECT_EQ(*status, 0);
}

} // namespace
