// The Find window over the helper's search window: typing a pattern and clicking Find,
// the hits listed and marked, choosing one (and F3, Shift+F3), refusals, what clears the
// marks, and input and Stop while a search of 1 GB runs.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include "app/find_dialog.h"
#include "main_dialog_fixture.h"
#include "platform/ui/commctrl.h"
#include "res/resource_ids.h"
#include "tests/helpers/counter_layout.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"
#include "ui_test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned kScreenMark = 0xFF00FF;
// The dimmed mark on the screen: its red and blue are alike, so that it reads the same either way.
constexpr unsigned kScreenDropped = kDroppedMarkColour;

// Pads to sixteen digits as the lists do: 0x200000000 becomes 0x0000000200000000.
std::string Hex16(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", value);
    return text;
}

class FindWindow : public MainDialogFixture {
protected:
    void Start(unsigned megabytes) {
        // Widened before the shift, so the megabytes become bytes in 64 bits: 8 gives 8388608.
        size = ULONGLONG{megabytes} << 20;
        ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64),
                                 {"--search-region", std::to_string(megabytes)}))
            << helper.Error();
        // The helper is already running when the dialog opens, and is then selected by its id.
        Open();
        ASSERT_TRUE(SelectHelper());
    }

    // The counter helper, its counter at value, in place of the search helper.
    void StartCounter(std::uint32_t value) {
        ASSERT_TRUE(helper.Start(MEMSCAPE_COUNTER_HELPER)) << helper.Error();
        Tell("set " + std::to_string(value ^ COUNTER_MASK));
        Open();
        ASSERT_TRUE(SelectHelper());
    }
    void Tell(const std::string& command) {
        ASSERT_TRUE(helper.Tell(command, "ok")) << helper.Error();
    }

    // True only if the id was found and the dialog shows a process once its messages have been
    // handled.
    bool SelectHelper() {
        const bool found = SelectProcessById(static_cast<DWORD>(helper.Pid()));
        ui_test::ProcessEvents();
        return found && dialog->Shown().process >= 0;
    }

    // Opens the window with Ctrl+F (or F3 before any search), as a person would.
    CFindDialog& OpenFind(Qt::Key key = Qt::Key_F,
                          Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        ui_test::Key(*dialog, key, modifiers);
        ui_test::ProcessEvents();
        CFindDialog* find = dialog->GetFindDialog();
        EXPECT_NE(find, nullptr);
        EXPECT_TRUE(find != nullptr && find->IsWindowVisible());
        return *find;
    }

    // Sends the click to the Find window at the control's centre, so the control is reached by
    // position as with a real mouse.
    void Click(CFindDialog& find, int id) {
        CWnd* control = find.GetDlgItem(id);
        ASSERT_NE(control, nullptr) << id;
        ui_test::Click(find, ui_test::CentreOf(find, *control));
    }

    // Types the pattern into the edit, with the kind's radio button clicked first.
    void Type(CFindDialog& find, const std::string& text, int kind = IDC_FIND_TEXT) {
        Click(find, kind);
        auto* edit =
            qobject_cast<QLineEdit*>(ui_test::WidgetOf(*find.GetDlgItem(IDC_FIND_PATTERN)));
        ASSERT_NE(edit, nullptr);
        // Cleared first because key clicks add to what is there; an empty text leaves the edit
        // empty, which one of the refusals needs.
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }

    // Types the text into the edit in place of what it held.
    void TypeInto(CFindDialog& find, int id, const std::string& text) {
        auto* edit = qobject_cast<QLineEdit*>(ui_test::WidgetOf(*find.GetDlgItem(id)));
        ASSERT_NE(edit, nullptr) << id;
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }

    std::string EditText(CFindDialog& find, int id) {
        auto* edit = qobject_cast<QLineEdit*>(ui_test::WidgetOf(*find.GetDlgItem(id)));
        return edit != nullptr ? edit->text().toStdString() : "";
    }

    // Every aligned unsigned 32-bit value, no value known.
    void ChooseEveryValue(CFindDialog& find) {
        Type(find, "", IDC_FIND_INTEGER);
        Click(find, IDC_FIND_UNSIGNED);
        Click(find, IDC_FIND_ALIGNED);
        Click(find, IDC_FIND_UNKNOWN);
    }

    // Clicks Find and lets the window take its messages until the search has ended.
    void FindAndWait(CFindDialog& find) {
        Click(find, IDC_FIND_START);
        // The limit keeps a search that hangs from blocking the test run; the check after the loop
        // then fails.
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (find.IsSearching() && std::chrono::steady_clock::now() < until) {
            ui_test::ProcessEvents();
            std::this_thread::sleep_for(1ms);
        }
        // One more round handles messages still queued when the search ended, before a test looks
        // at the results.
        ui_test::ProcessEvents();
        EXPECT_FALSE(find.IsSearching());
    }

    // Clicks the test, then Narrow, and lets the window take its messages until the pass ends.
    void Narrow(CFindDialog& find, int test) {
        Click(find, test);
        Click(find, IDC_FIND_NARROW);
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (find.IsNarrowing() && std::chrono::steady_clock::now() < until) {
            ui_test::ProcessEvents();
            std::this_thread::sleep_for(1ms);
        }
        ui_test::ProcessEvents();
    }

    // The planted hits come first and the straddling one last, the order in which the results are
    // compared.
    std::vector<ULONGLONG> Expected() const {
        std::vector<ULONGLONG> addresses;
        for (unsigned k = 0; k < HELPER_SEARCH_HITS; ++k)
            addresses.push_back(HELPER_SEARCH_WINDOW + HelperSearchHitOffset(k, size));
        addresses.push_back(HELPER_SEARCH_STRADDLE);
        return addresses;
    }

    static std::vector<ULONGLONG> Addresses(const CFindDialog& find) {
        return find.Hits().Addresses();
    }

    // Whether the dump's row rowIndex is the one selected.
    bool DumpRowSelected(int row) {
        // The mask leaves just the selected bit, so focus or other states don't matter.
        return dialog->m_contentsList.GetItemState(row, LVIS_SELECTED) == LVIS_SELECTED;
    }

    HelperProcess helper;
    ULONGLONG size = 0;
};

TEST_F(FindWindow, ListsAndMarksEveryHitOfTheWindowOnShow) {
    Start(8);
    dialog->ShowAddressWindow(HELPER_SEARCH_WINDOW);
    CFindDialog& find = OpenFind();
    Type(find, HELPER_SEARCH_TEXT);
    FindAndWait(find);

    const std::vector<ULONGLONG> expected = Expected();
    EXPECT_EQ(Addresses(find), expected);
    EXPECT_EQ(find.StatusText(), "101 hits in 8.0 MB");
    ASSERT_EQ(find.m_results.GetItemCount(), 101);
    EXPECT_EQ(std::string(find.m_results.GetItemText(0, 0)), Hex16(HELPER_SEARCH_WINDOW));
    EXPECT_EQ(std::string(find.m_results.GetItemText(0, 1)), "Private");
    EXPECT_EQ(std::string(find.m_results.GetItemText(0, 2)),
              "?? ?? ?? ?? 4d 65 6d 73 63 61 70 65 2d 68 69 74");

    // The page of every hit is marked, and shows so.
    std::vector<DWORD> pages;
    for (ULONGLONG address : expected)
        pages.push_back(static_cast<DWORD>((address - HELPER_SEARCH_WINDOW) / 4096));
    EXPECT_EQ(dialog->m_addressMap.GetMarkedPages(), pages);
    const DWORD straddle = static_cast<DWORD>(HELPER_SEARCH_STRADDLE - HELPER_SEARCH_WINDOW);
    ShowPage(straddle);
    EXPECT_EQ(PixelAt(PageCellPoint(straddle)), kScreenMark);
    EXPECT_NE(PixelAt(PageCellPoint(straddle + 0x4000)), kScreenMark);
    // And in the overview picture.
    ShowPage(0x10000, 0.125f);
    EXPECT_EQ(PixelAt(PageCellPoint(0)), kScreenMark);
    EXPECT_NE(PixelAt(PageCellPoint(0x10000)), kScreenMark);
}

TEST_F(FindWindow, ChoosingAHitShowsItsWindowPageAndRow) {
    Start(4);
    CFindDialog& find = OpenFind();
    Type(find, HELPER_SEARCH_TEXT);
    Click(find, IDC_FIND_IN_PROCESS);
    FindAndWait(find);
    ASSERT_FALSE(find.Hits().Empty());

    // Clicking a row in the list: the map moves to that hit's window.
    std::vector<ULONGLONG> all = Addresses(find);
    const auto second = std::find(all.begin(), all.end(), Expected()[1]);
    ASSERT_NE(second, all.end());
    const int row = static_cast<int>(second - all.begin());
    find.m_results.EnsureVisible(row, FALSE);
    ui_test::ProcessEvents();
    auto* view = qobject_cast<QTreeView*>(ui_test::WidgetOf(find.m_results));
    ASSERT_NE(view, nullptr);
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ui_test::ProcessEvents();
    EXPECT_EQ(find.CurrentHit(), row);
    const ULONGLONG hit = Expected()[1];
    EXPECT_EQ(dialog->m_processTable.GetAddressWindow(), HELPER_SEARCH_WINDOW);
    const ULONGLONG page = hit & ~0xFFFULL;
    EXPECT_EQ(ListColumn(0)[0], Hex16(page));
    const int dumpRow = static_cast<int>((hit - page) / 16);
    EXPECT_TRUE(DumpRowSelected(dumpRow));
    EXPECT_FALSE(DumpRowSelected(0));

    // F3 goes on to the next hit, Shift+F3 back, round the list.
    ui_test::Key(*dialog, Qt::Key_F3);
    EXPECT_EQ(find.CurrentHit(), row + 1);
    ui_test::Key(*dialog, Qt::Key_F3, Qt::ShiftModifier);
    ui_test::Key(*dialog, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(find.CurrentHit(), row - 1);
    for (int i = row - 1; i >= 0; --i)
        ui_test::Key(*dialog, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(find.CurrentHit(), static_cast<int>(all.size()) - 1);
    EXPECT_EQ(find.m_results.GetItemState(find.CurrentHit(), LVIS_SELECTED), LVIS_SELECTED);
}

TEST_F(FindWindow, RefusesBadPatternsInItsStatusLine) {
    Start(1);
    CFindDialog& find = OpenFind(Qt::Key_F3, Qt::NoModifier);
    struct Case {
        std::string text;
        int kind;
        int width; // 0: as it is
        const char* says;
    };
    const Case cases[] = {
        {"4d 5", IDC_FIND_HEX, 0, "The hex bytes \"5\" have an odd number of digits"},
        {"?? ??", IDC_FIND_HEX, 0, "matches every byte"},
        {"4294967296", IDC_FIND_INTEGER, IDC_FIND_WIDTH32, "does not fit in 32 bits"},
        {"0x1ffffffffffffffff", IDC_FIND_INTEGER, IDC_FIND_WIDTH64, "does not fit in 64 bits"},
        {"", IDC_FIND_TEXT, 0, "The text to find is empty."},
    };
    for (const Case& c : cases) {
        Type(find, c.text, c.kind);
        if (c.width != 0)
            Click(find, c.width);
        Click(find, IDC_FIND_START);
        ui_test::ProcessEvents();
        EXPECT_FALSE(find.IsSearching()) << c.text;
        EXPECT_NE(find.StatusText().find(c.says), std::string::npos) << find.StatusText();
    }
    // A 64-bit integer found in the search window: its 8 bytes at the hits' addresses.
    dialog->ShowAddressWindow(HELPER_SEARCH_WINDOW);
    Type(find, "0x2d65706163736d65", IDC_FIND_INTEGER); // "emscape-"
    Click(find, IDC_FIND_WIDTH64);
    FindAndWait(find);
    ASSERT_EQ(find.Hits().Count(), HELPER_SEARCH_HITS + 1);
    EXPECT_EQ(find.Hits().Address(0), HELPER_SEARCH_WINDOW + 1);
}

TEST_F(FindWindow, EscapeANewSearchAndAnotherProcessClearTheMarks) {
    Start(1);
    dialog->ShowAddressWindow(HELPER_SEARCH_WINDOW);
    CFindDialog& find = OpenFind();
    Type(find, HELPER_SEARCH_TEXT);
    FindAndWait(find);
    EXPECT_FALSE(dialog->m_addressMap.GetMarkedPages().empty());

    // Another window of the same process: the marks follow the hits (none there).
    dialog->ShowAddressWindow(0);
    EXPECT_TRUE(dialog->m_addressMap.GetMarkedPages().empty());
    dialog->ShowAddressWindow(HELPER_SEARCH_WINDOW);
    EXPECT_FALSE(dialog->m_addressMap.GetMarkedPages().empty());

    // A new search drops the old marks, even when it finds nothing.
    Type(find, "Memscape-none");
    FindAndWait(find);
    EXPECT_TRUE(find.Hits().Empty());
    EXPECT_EQ(find.StatusText(), "No hits in 1.0 MB");
    EXPECT_TRUE(dialog->m_addressMap.GetMarkedPages().empty());

    Type(find, HELPER_SEARCH_TEXT);
    FindAndWait(find);
    EXPECT_FALSE(dialog->m_addressMap.GetMarkedPages().empty());
    ui_test::Key(find, Qt::Key_Escape);
    ui_test::ProcessEvents();
    EXPECT_FALSE(find.IsWindowVisible());
    EXPECT_TRUE(find.Hits().Empty());
    EXPECT_TRUE(dialog->m_addressMap.GetMarkedPages().empty());

    find.Open();
    Type(find, HELPER_SEARCH_TEXT);
    FindAndWait(find);
    EXPECT_FALSE(dialog->m_addressMap.GetMarkedPages().empty());
    // Another process.
    dialog->m_processTree.SelectItem(Root(0));
    ui_test::ProcessEvents();
    EXPECT_TRUE(find.Hits().Empty());
    EXPECT_TRUE(dialog->m_addressMap.GetMarkedPages().empty());
}

TEST_F(FindWindow, TakesInputWhileItSearchesAGigabyteAndStopEndsItPartWay) {
    Start(1024);
    CFindDialog& find = OpenFind();
    Type(find, HELPER_SEARCH_TEXT);
    Click(find, IDC_FIND_IN_PROCESS);
    Click(find, IDC_FIND_START);
    ASSERT_TRUE(find.IsSearching());
    EXPECT_FALSE(find.GetDlgItem(IDC_FIND_START)->IsWindowEnabled());

    // The main window zooms and the Find window takes keys while the search reads on.
    const float before = dialog->m_addressMap.GetZoom();
    ui_test::Click(*dialog, ui_test::CentreOf(*dialog, *dialog->GetDlgItem(IDC_ZOOM_IN)));
    ui_test::ProcessEvents();
    auto* edit = qobject_cast<QLineEdit*>(ui_test::WidgetOf(*find.GetDlgItem(IDC_FIND_PATTERN)));
    QTest::keyClicks(edit, "!");
    ui_test::ProcessEvents();
    EXPECT_LT(dialog->m_addressMap.GetZoom(), before);
    EXPECT_EQ(edit->text().toStdString(), std::string(HELPER_SEARCH_TEXT) + "!");
    ASSERT_TRUE(find.IsSearching()) << "the search ended before the input was handled";
    // Its progress shows on the bar and in the status line.
    CWnd* bar = find.GetDlgItem(IDC_FIND_PROGRESS);
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (bar->SendMessage(PBM_GETPOS) == 0 && std::chrono::steady_clock::now() < until) {
        ui_test::ProcessEvents();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(find.IsSearching());
    EXPECT_GT(bar->SendMessage(PBM_GETPOS), 0);
    EXPECT_NE(find.StatusText().find(" read"), std::string::npos) << find.StatusText();

    // Stop ends it before its next chunk: part-way through the gigabyte. How soon that is in
    // time depends on the machine's load, so it is the bytes that are looked at.
    Click(find, IDC_FIND_STOP);
    const auto clicked = std::chrono::steady_clock::now();
    while (find.IsSearching() && std::chrono::steady_clock::now() - clicked < 30s)
        std::this_thread::sleep_for(100us);
    EXPECT_FALSE(find.IsSearching());
    ui_test::ProcessEvents();
    const std::string status = find.StatusText();
    ASSERT_EQ(status.rfind("Stopped after ", 0), 0u) << status;
    const std::size_t of = status.find(" of ");
    const std::size_t colon = status.find(':');
    ASSERT_NE(of, std::string::npos) << status;
    ASSERT_NE(colon, std::string::npos) << status;
    EXPECT_NE(status.substr(14, of - 14), status.substr(of + 4, colon - of - 4)) << status;
    EXPECT_TRUE(find.GetDlgItem(IDC_FIND_START)->IsWindowEnabled());
}

TEST_F(FindWindow, HitsShowAsTheyComeAndStopKeepsThem) {
    Start(1024);
    CFindDialog& find = OpenFind();
    Type(find, HELPER_SEARCH_TEXT);
    Click(find, IDC_FIND_IN_PROCESS);
    Click(find, IDC_FIND_START);
    ASSERT_TRUE(find.IsSearching());
    // Hits reach the list (and the map's marks) while the search reads on.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (find.IsSearching() && find.Hits().Empty() && std::chrono::steady_clock::now() < until) {
        ui_test::ProcessEvents();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(find.IsSearching()) << "the search ended before a hit was shown";
    ASSERT_FALSE(find.Hits().Empty());
    EXPECT_EQ(find.m_results.GetItemCount(), static_cast<int>(find.Hits().Count()));
    Click(find, IDC_FIND_STOP);
    while (find.IsSearching() && std::chrono::steady_clock::now() < until) {
        ui_test::ProcessEvents();
        std::this_thread::sleep_for(1ms);
    }
    ui_test::ProcessEvents();
    // Those found so far stay, the first of all the hits, in order.
    const std::vector<ULONGLONG> kept = Addresses(find);
    ASSERT_FALSE(kept.empty());
    const std::vector<ULONGLONG> all = Expected();
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin())) << kept.size();
}

TEST_F(FindWindow, TheTypeControlsFollowTheKindAndTheHoldLeavesTheProcessRunning) {
    Start(2);
    CFindDialog& find = OpenFind();
    struct Case {
        int kind;
        std::vector<int> enabled, disabled;
    };
    const Case cases[] = {
        {IDC_FIND_TEXT,
         {IDC_FIND_UTF16, IDC_FIND_IGNORE_CASE},
         {IDC_FIND_WIDTH8, IDC_FIND_UNSIGNED, IDC_FIND_BIG_ENDIAN, IDC_FIND_ALIGNED}},
        {IDC_FIND_INTEGER,
         {IDC_FIND_WIDTH8, IDC_FIND_WIDTH64, IDC_FIND_UNSIGNED, IDC_FIND_BIG_ENDIAN,
          IDC_FIND_ALIGNED},
         {IDC_FIND_UTF16, IDC_FIND_IGNORE_CASE}},
        {IDC_FIND_FLOAT,
         {IDC_FIND_WIDTH32, IDC_FIND_WIDTH64, IDC_FIND_BIG_ENDIAN, IDC_FIND_ALIGNED},
         {IDC_FIND_WIDTH8, IDC_FIND_WIDTH16, IDC_FIND_UNSIGNED, IDC_FIND_UTF16}},
        {IDC_FIND_HEX, {}, {IDC_FIND_WIDTH32, IDC_FIND_BIG_ENDIAN, IDC_FIND_ALIGNED}},
    };
    for (const Case& c : cases) {
        Click(find, c.kind);
        ui_test::ProcessEvents();
        for (int id : c.enabled)
            EXPECT_TRUE(find.GetDlgItem(id)->IsWindowEnabled()) << c.kind << " " << id;
        for (int id : c.disabled)
            EXPECT_FALSE(find.GetDlgItem(id)->IsWindowEnabled()) << c.kind << " " << id;
    }
    // Text without case, held still, in writable memory: the planted text is in the helper's
    // writable search window.
    std::string upper = HELPER_SEARCH_TEXT;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    Type(find, upper);
    Click(find, IDC_FIND_IGNORE_CASE);
    Click(find, IDC_FIND_HOLD);
    Click(find, IDC_FIND_WRITABLE);
    Click(find, IDC_FIND_IN_PROCESS);
    FindAndWait(find);
    // Every planted hit but the one that runs on into the read-only mapping after.
    std::vector<ULONGLONG> writable = Expected();
    writable.pop_back();
    EXPECT_EQ(Addresses(find), writable) << find.StatusText();
    // The hold ended with the search: the helper is not stopped.
    std::ifstream stat("/proc/" + std::to_string(helper.Pid()) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t close = text.rfind(')');
    ASSERT_NE(close, std::string::npos);
    EXPECT_NE(text[close + 2], 'T') << text;
}

TEST_F(FindWindow, NarrowsItsHitsUndoesAPassAndSavesAndOpensThem) {
    Start(2);
    dialog->ShowAddressWindow(HELPER_SEARCH_WINDOW);
    CFindDialog& find = OpenFind();
    Type(find, HELPER_SEARCH_TEXT);
    Click(find, IDC_FIND_IN_PROCESS);
    FindAndWait(find);
    const std::size_t found = find.Hits().Count();
    ASSERT_GE(found, HELPER_SEARCH_HITS);
    EXPECT_TRUE(find.GetDlgItem(IDC_FIND_NARROW)->IsWindowEnabled());
    EXPECT_FALSE(find.GetDlgItem(IDC_FIND_UNDO)->IsWindowEnabled());

    // Nothing in the helper moves: every hit stays unchanged, none changed.
    Narrow(find, IDC_FIND_UNCHANGED);
    EXPECT_EQ(find.Hits().Count(), found) << find.StatusText();
    EXPECT_NE(find.StatusText().find(" left"), std::string::npos) << find.StatusText();
    const std::vector<DWORD> marked = dialog->m_addressMap.GetMarkedPages();
    ASSERT_FALSE(marked.empty());
    EXPECT_TRUE(dialog->m_addressMap.GetDroppedPages().empty());
    Narrow(find, IDC_FIND_CHANGED);
    EXPECT_TRUE(find.Hits().Empty()) << find.StatusText();
    EXPECT_EQ(find.m_results.GetItemCount(), 0);
    // The marks follow: none left in magenta, those the pass dropped dimmed.
    EXPECT_TRUE(dialog->m_addressMap.GetMarkedPages().empty());
    EXPECT_EQ(dialog->m_addressMap.GetDroppedPages(), marked);
    ASSERT_TRUE(find.GetDlgItem(IDC_FIND_UNDO)->IsWindowEnabled());
    Click(find, IDC_FIND_UNDO);
    ui_test::ProcessEvents();
    EXPECT_EQ(find.Hits().Count(), found);
    EXPECT_EQ(dialog->m_addressMap.GetMarkedPages(), marked);
    EXPECT_TRUE(dialog->m_addressMap.GetDroppedPages().empty());
    // Text has no size to compare.
    Narrow(find, IDC_FIND_INCREASED);
    EXPECT_NE(find.StatusText().find("changed or stayed"), std::string::npos) << find.StatusText();

    char folder[] = "/tmp/memscape-find-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/hits.json";
    ASSERT_TRUE(find.SaveHitsTo(path));
    const std::vector<ULONGLONG> before = Addresses(find);
    ASSERT_TRUE(find.OpenHitsFrom(path));
    EXPECT_EQ(Addresses(find), before);
    Narrow(find, IDC_FIND_UNCHANGED);
    EXPECT_EQ(find.Hits().Count(), found) << find.StatusText();
    std::filesystem::remove_all(folder);
}

TEST_F(FindWindow, AValueNotKnownKeepsEveryValueAndNarrowsFromThere) {
    Start(2);
    CFindDialog& find = OpenFind();
    ChooseEveryValue(find);
    Click(find, IDC_FIND_IN_PROCESS);
    FindAndWait(find);
    EXPECT_NE(find.StatusText().find(" values of "), std::string::npos) << find.StatusText();
    EXPECT_TRUE(find.Hits().Empty());
    EXPECT_TRUE(find.GetDlgItem(IDC_FIND_NARROW)->IsWindowEnabled());
    // Nothing of the helper moves: almost all stay, still kept as values.
    Narrow(find, IDC_FIND_UNCHANGED);
    EXPECT_NE(find.StatusText().find(" values left"), std::string::npos) << find.StatusText();
    // "Mems" as a 32-bit value: the planted hits at a multiple of 4, and nothing else. The value
    // is typed once the test that takes it is chosen.
    Click(find, IDC_FIND_EQUALS);
    auto* value =
        qobject_cast<QLineEdit*>(ui_test::WidgetOf(*find.GetDlgItem(IDC_FIND_NARROW_VALUE)));
    ASSERT_NE(value, nullptr);
    QTest::keyClicks(value, "0x736d654d");
    Narrow(find, IDC_FIND_EQUALS);
    std::vector<ULONGLONG> aligned;
    for (ULONGLONG address : Expected()) {
        if (address % 4 == 0)
            aligned.push_back(address);
    }
    EXPECT_EQ(Addresses(find), aligned) << find.StatusText();
    Click(find, IDC_FIND_UNDO);
    ui_test::ProcessEvents();
    EXPECT_TRUE(find.Hits().Empty());
}

// A pass from a value snapshot marks as a pass over hits does, a page each: the pages with a
// value left in magenta, those whose values it dropped every one of dimmed, in the window and
// in Whole Process; Undo brings the marks of the pass before back.
TEST_F(FindWindow, ASnapshotsPassesMarkWhatIsLeftAndDimWhatWentInBothLayouts) {
    Start(2);
    dialog->ShowAddressWindow(HELPER_SEARCH_WINDOW);
    CFindDialog& find = OpenFind();
    // Four pages of every aligned 32-bit value: the first begins with the planted text.
    ChooseEveryValue(find);
    Click(find, IDC_FIND_IN_RANGE);
    TypeInto(find, IDC_FIND_RANGE_LOW, Hex16(HELPER_SEARCH_WINDOW));
    TypeInto(find, IDC_FIND_RANGE_HIGH, Hex16(HELPER_SEARCH_WINDOW + 4 * HELPER_PAGE_SIZE));
    FindAndWait(find);
    ASSERT_NE(find.StatusText().find("4,096 values of "), std::string::npos) << find.StatusText();
    const std::vector<DWORD> all = {0, 1, 2, 3};
    const std::vector<DWORD> none;
    const auto marks = [&](const std::vector<DWORD>& marked, const std::vector<DWORD>& dropped) {
        EXPECT_EQ(dialog->m_addressMap.GetMarkedPages(), marked) << find.StatusText();
        EXPECT_EQ(dialog->m_addressMap.GetDroppedPages(), dropped) << find.StatusText();
    };
    marks(all, none);

    // Nothing moves: every value stays, still a snapshot, every page still marked.
    Narrow(find, IDC_FIND_UNCHANGED);
    EXPECT_EQ(find.StatusText(), "4,096 of 4,096 values left: narrow again to list them");
    marks(all, none);
    // "Mems" keeps the first value of the first page alone: a list again, and the three
    // pages whose values all went are dimmed.
    Click(find, IDC_FIND_EQUALS);
    TypeInto(find, IDC_FIND_NARROW_VALUE, "0x736d654d");
    Narrow(find, IDC_FIND_EQUALS);
    ASSERT_EQ(Addresses(find), std::vector<ULONGLONG>{HELPER_SEARCH_WINDOW}) << find.StatusText();
    marks({0}, {1, 2, 3});
    ShowPage(0);
    EXPECT_EQ(PixelAt(PageCellPoint(0)), kScreenMark);
    EXPECT_EQ(PixelAt(PageCellPoint(HELPER_PAGE_SIZE)), kScreenDropped);

    // Whole Process: the same pages' cells.
    dialog->Document().ShowWhole(true);
    ui_test::ProcessEvents();
    ASSERT_NE(dialog->m_addressMap.GetLayout(), nullptr);
    const auto cells = [&](std::initializer_list<int> pages) {
        std::vector<DWORD> found;
        for (const int page : pages) {
            std::uint32_t cell = 0;
            EXPECT_TRUE(dialog->m_addressMap.GetLayout()->CellOf(
                HELPER_SEARCH_WINDOW + static_cast<ULONGLONG>(page) * HELPER_PAGE_SIZE, &cell));
            found.push_back(cell);
        }
        return found;
    };
    marks(cells({0}), cells({1, 2, 3}));
    // Undo: back to the snapshot, every page marked and none dimmed, as after a list's pass.
    Click(find, IDC_FIND_UNDO);
    ui_test::ProcessEvents();
    EXPECT_TRUE(find.Hits().Empty());
    marks(cells({0, 1, 2, 3}), none);
    dialog->Document().ShowWhole(false);
    ui_test::ProcessEvents();
    marks(all, none);
}

TEST_F(FindWindow, NarrowsTheCounterByEachTestFromNoKnownValue) {
    StartCounter(1000);
    CFindDialog& find = OpenFind();
    ChooseEveryValue(find);
    Click(find, IDC_FIND_IN_REGION);
    TypeInto(find, IDC_FIND_REGION_ADDRESS, Hex16(COUNTER_ADDRESS));
    FindAndWait(find);
    // Every aligned value of the counter's page.
    EXPECT_EQ(find.StatusText().rfind("1,024 values of 4 KB kept", 0), 0u) << find.StatusText();

    // The helper moves the counter, the window narrows by the test; a pass that drops the
    // counter is undone.
    struct Case {
        const char* command;
        int test;
        const char* value;
        const char* high;
        bool kept;
    };
    const Case cases[] = {
        {"add 7", IDC_FIND_INCREASED_BY, "7", "", true},  // 1007, from 1000
        {"sub 3", IDC_FIND_DECREASED_BY, "3", "", true},  // 1004
        {"add 5", IDC_FIND_INCREASED_BY, "4", "", false}, // 1009: by 5
        {"leave", IDC_FIND_INCREASED_BY, "5", "", true},  // from 1004 again, once undone
        {"leave", IDC_FIND_NOT_EQUALS, "1009", "", false},
        {"leave", IDC_FIND_NOT_EQUALS, "0", "", true},
        {"set 2000", IDC_FIND_WITHIN, "1990", "2010", true},
        {"leave", IDC_FIND_WITHIN, "0", "1999", false},
        {"leave", IDC_FIND_EQUALS, "2000", "", true},
        {"sub 2001", IDC_FIND_DECREASED, "", "", false},    // 0xffffffff: wrapped, not less
        {"leave", IDC_FIND_DECREASED_BY, "2001", "", true}, // but by 2001, round the width
        {"leave", IDC_FIND_UNCHANGED, "", "", true},
    };
    const std::vector<ULONGLONG> counter{COUNTER_ADDRESS};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.test) + " " + c.value);
        std::string command = c.command;
        if (command.rfind("set ", 0) == 0)
            command = "set " + std::to_string(std::stoul(command.substr(4)) ^ COUNTER_MASK);
        Tell(command);
        Click(find, c.test);
        // Only the values a test takes can be typed.
        EXPECT_EQ(find.GetDlgItem(IDC_FIND_NARROW_VALUE)->IsWindowEnabled() != FALSE,
                  *c.value != '\0');
        EXPECT_EQ(find.GetDlgItem(IDC_FIND_NARROW_HIGH)->IsWindowEnabled() != FALSE,
                  *c.high != '\0');
        EXPECT_FALSE(find.GetDlgItem(IDC_FIND_TOLERANCE)->IsWindowEnabled());
        if (*c.value != '\0')
            TypeInto(find, IDC_FIND_NARROW_VALUE, c.value);
        if (*c.high != '\0')
            TypeInto(find, IDC_FIND_NARROW_HIGH, c.high);
        Narrow(find, c.test);
        if (c.kept) {
            EXPECT_EQ(Addresses(find), counter) << find.StatusText();
            EXPECT_EQ(find.m_results.GetItemCount(), 1);
            continue;
        }
        EXPECT_TRUE(find.Hits().Empty()) << find.StatusText();
        EXPECT_EQ(find.StatusText(), "0 of 1 hit left");
        Click(find, IDC_FIND_UNDO);
        ui_test::ProcessEvents();
        EXPECT_EQ(Addresses(find), counter);
    }
}

TEST_F(FindWindow, AFloatNarrowsWithinItsTolerance) {
    StartCounter(0x3fc00000); // 1.5f
    CFindDialog& find = OpenFind();
    Type(find, "1.5", IDC_FIND_FLOAT);
    Click(find, IDC_FIND_ALIGNED);
    Click(find, IDC_FIND_IN_REGION);
    TypeInto(find, IDC_FIND_REGION_ADDRESS, Hex16(COUNTER_PAGE));
    FindAndWait(find);
    const std::vector<ULONGLONG> counter{COUNTER_ADDRESS};
    ASSERT_EQ(Addresses(find), counter) << find.StatusText();
    Tell("set " + std::to_string(0x40100000u ^ COUNTER_MASK)); // 2.25f
    struct Case {
        int test;
        const char* value;
        const char* tolerance;
        const char* status; // of a pass refused, or "" for one that ran
        bool kept;
    };
    const Case cases[] = {
        {IDC_FIND_EQUALS, "2.2", "-1", "The tolerance is a number of 0 or more, not '-1'.", true},
        {IDC_FIND_EQUALS, "2.2", "0.01", "", false},
        {IDC_FIND_EQUALS, "2.2", "0.1", "", true},
        // Without a tolerance, half a unit of the last digit typed: 2.25 is within 0.005 of 2.25.
        {IDC_FIND_EQUALS, "2.25", "", "", true},
        {IDC_FIND_INCREASED_BY, "0.7", "0.01", "", false}, // by 0, since the pass before
        {IDC_FIND_WITHIN, "2", "", "", true},              // the high value is missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.test) + " " + c.value + " " + c.tolerance);
        Click(find, c.test);
        EXPECT_TRUE(find.GetDlgItem(IDC_FIND_TOLERANCE)->IsWindowEnabled());
        TypeInto(find, IDC_FIND_NARROW_VALUE, c.value);
        TypeInto(find, IDC_FIND_TOLERANCE, c.tolerance);
        const std::string before = find.StatusText();
        Narrow(find, c.test);
        if (c.test == IDC_FIND_WITHIN) {
            // Refused by the model's rule, in its words.
            EXPECT_NE(find.StatusText(), before);
            EXPECT_EQ(Addresses(find), counter);
            continue;
        }
        if (*c.status != '\0') {
            EXPECT_EQ(find.StatusText(), c.status);
        }
        EXPECT_EQ(Addresses(find), c.kept ? counter : std::vector<ULONGLONG>{})
            << find.StatusText();
        if (!c.kept) {
            Click(find, IDC_FIND_UNDO);
            ui_test::ProcessEvents();
        }
    }
}

TEST_F(FindWindow, SearchesOneRegionOrARangeAndSaysWhyOneCannotBe) {
    StartCounter(0x3c5a17e9);
    // The page on show gives the region its address.
    const ULONGLONG window = COUNTER_PAGE & ~0xFFFFFFFFULL;
    dialog->ShowAddressWindow(window);
    dialog->ShowPageContents(static_cast<DWORD>(COUNTER_PAGE - window));
    CFindDialog& find = OpenFind();
    EXPECT_FALSE(find.GetDlgItem(IDC_FIND_REGION_ADDRESS)->IsWindowEnabled());
    Type(find, "0x3c5a17e9", IDC_FIND_INTEGER);
    Click(find, IDC_FIND_IN_REGION);
    EXPECT_EQ(EditText(find, IDC_FIND_REGION_ADDRESS), Hex16(COUNTER_PAGE));
    FindAndWait(find);
    const std::vector<ULONGLONG> counter{COUNTER_ADDRESS};
    EXPECT_EQ(Addresses(find), counter) << find.StatusText();
    EXPECT_EQ(find.StatusText(), "1 hit in 4 KB");

    struct Case {
        int scope;
        std::string first, second;
        std::vector<ULONGLONG> hits;
        std::string status; // "" for any
    };
    const Case cases[] = {
        {IDC_FIND_IN_REGION, Hex16(COUNTER_ADDRESS + 0x100), "", counter, "1 hit in 4 KB"},
        {IDC_FIND_IN_RANGE, Hex16(COUNTER_PAGE), Hex16(COUNTER_ADDRESS + 4), counter, ""},
        // A range that ends inside the value, or starts after it, holds none of it.
        {IDC_FIND_IN_RANGE, Hex16(COUNTER_PAGE), Hex16(COUNTER_ADDRESS + 3), {}, ""},
        {IDC_FIND_IN_RANGE, Hex16(COUNTER_ADDRESS + 1), Hex16(COUNTER_PAGE + 4096), {}, ""},
        {IDC_FIND_IN_REGION,
         "0x10",
         "",
         {},
         "Nothing to search: no mapping holds the address 0x10."},
        {IDC_FIND_IN_RANGE,
         "0x2000",
         "0x1000",
         {},
         "Nothing to search: the address range is empty."},
        {IDC_FIND_IN_REGION, "zz", "", {}, "'zz' is not an address."},
        {IDC_FIND_IN_REGION, "", "", {}, "Type an address in the region to search."},
        {IDC_FIND_IN_RANGE, "", "0x1000", {}, "Type the first address to search."},
        {IDC_FIND_IN_RANGE, "0x1000", "-1", {}, "'-1' is not an address."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " " + c.second);
        Click(find, c.scope);
        const bool region = c.scope == IDC_FIND_IN_REGION;
        EXPECT_EQ(find.GetDlgItem(IDC_FIND_REGION_ADDRESS)->IsWindowEnabled() != FALSE, region);
        EXPECT_EQ(find.GetDlgItem(IDC_FIND_RANGE_LOW)->IsWindowEnabled() != FALSE, !region);
        TypeInto(find, region ? IDC_FIND_REGION_ADDRESS : IDC_FIND_RANGE_LOW, c.first);
        if (!region)
            TypeInto(find, IDC_FIND_RANGE_HIGH, c.second);
        FindAndWait(find);
        EXPECT_EQ(Addresses(find), c.hits) << find.StatusText();
        if (!c.status.empty()) {
            EXPECT_EQ(find.StatusText(), c.status);
        }
    }
}

TEST_F(FindWindow, ListsAndNarrowsAHundredThousandHitsAndMore) {
    // An 8-bit value that the filler holds once in every 256 bytes of 32 MB, where no planted
    // text covers it (each of the first 99 covers one).
    Start(32);
    CFindDialog& find = OpenFind();
    Type(find, "0x55", IDC_FIND_INTEGER);
    Click(find, IDC_FIND_WIDTH8);
    Click(find, IDC_FIND_IN_RANGE);
    TypeInto(find, IDC_FIND_RANGE_LOW, Hex16(HELPER_SEARCH_WINDOW));
    TypeInto(find, IDC_FIND_RANGE_HIGH, Hex16(HELPER_SEARCH_WINDOW + size));
    FindAndWait(find);
    const std::size_t expected = size / 256 - (HELPER_SEARCH_HITS - 1);
    ASSERT_EQ(find.Hits().Count(), expected) << find.StatusText();
    EXPECT_EQ(find.StatusText(), "130,973 hits in 32.0 MB");
    EXPECT_EQ(find.m_results.GetItemCount(), static_cast<int>(expected));
    const ULONGLONG last = HELPER_SEARCH_WINDOW + size - 256;
    EXPECT_EQ(find.Hits().Address(expected - 1), last);
    // The last row, as the list shows it.
    find.m_results.EnsureVisible(static_cast<int>(expected - 1), FALSE);
    ui_test::ProcessEvents();
    EXPECT_EQ(std::string(find.m_results.GetItemText(static_cast<int>(expected - 1), 0)),
              Hex16(last));
    EXPECT_EQ(std::string(find.m_results.GetItemText(static_cast<int>(expected - 1), 2)),
              "39 40 47 4e 55 5c 63 6a 71 78 7f 86 8d 94 9b a2");
    // Every page of the 32 MB holds a hit and is marked.
    EXPECT_EQ(dialog->m_addressMap.GetMarkedPages().size(), size / 4096);

    // Narrowing works on every hit, and the list follows.
    Narrow(find, IDC_FIND_UNCHANGED);
    EXPECT_EQ(find.Hits().Count(), expected) << find.StatusText();
    EXPECT_EQ(find.StatusText(), "130,973 of 130,973 hits left");
    EXPECT_EQ(std::string(find.m_results.GetItemText(static_cast<int>(expected - 1), 2)),
              "39 40 47 4e 55 5c 63 6a 71 78 7f 86 8d 94 9b a2");
    Click(find, IDC_FIND_NOT_EQUALS);
    TypeInto(find, IDC_FIND_NARROW_VALUE, "0x55");
    Narrow(find, IDC_FIND_NOT_EQUALS);
    EXPECT_TRUE(find.Hits().Empty()) << find.StatusText();
    EXPECT_EQ(find.m_results.GetItemCount(), 0);
    EXPECT_EQ(dialog->m_addressMap.GetDroppedPages().size(), size / 4096);
    Click(find, IDC_FIND_UNDO);
    ui_test::ProcessEvents();
    EXPECT_EQ(find.m_results.GetItemCount(), static_cast<int>(expected));
}

} // namespace
