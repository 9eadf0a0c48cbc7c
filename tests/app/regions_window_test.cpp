// The Regions window on the helper: it opens from the View menu and Ctrl+R, shows every
// mapping with its sizes and the totals, sorts, filters and exports, and is linked both
// ways with the map; it reads sizes only while it is open.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <nlohmann/json.hpp>

#include "app/refusal_text.h"
#include "app/window_placement.h"
#include "inventory/region_groups.h"
#include "main_dialog_fixture.h"
#include "res/resource_ids.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"
#include "ui_test_support.h"

namespace {

// Drives the Regions window with keys and clicks, as a user would, and compares what its lists
// draw with the model behind them, the main dialog's map and the helper's known layout. Tests on
// this fixture use a live helper process, while those on RegionsReadTest use the fake, which
// counts the reads of sizes and can refuse them. The window goes on loading after it is opened,
// after a pick and after a refresh, so a test has to wait before it looks at rows. Rows are looked
// up by their address or name, because sorting, filtering and grouping move them.
class RegionsWindowTest : public MainDialogFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
        Open();
        // Shown through its lowest window, so that a row's window is another one.
        ASSERT_TRUE(SelectProcessInLowestWindow(static_cast<DWORD>(helper.Pid())));
    }

    // Opens the window with its shortcut and waits until it has read the regions.
    CRegionsWindow& OpenRegions() {
        ui_test::Key(*dialog, Qt::Key_R, Qt::ControlModifier);
        CRegionsWindow* window = dialog->GetRegionsWindow();
        EXPECT_NE(window, nullptr);
        WaitRead(*window);
        return *window;
    }

    // Runs the event loop until loading ends or 30 seconds have passed, then once more so that
    // events queued by the end of the read are handled before a test looks at the lists. The check
    // at the end turns a timeout into a failure.
    static void WaitRead(CRegionsWindow& window) {
        ui_test::ProcessEventsUntil([&window] { return !window.IsLoading(); },
                                    std::chrono::seconds(30));
        ui_test::ProcessEvents();
        EXPECT_FALSE(window.IsLoading());
    }

    static QTreeView* View(CListCtrl& list) {
        return qobject_cast<QTreeView*>(ui_test::WidgetOf(list));
    }

    // What a row of a list shows in a column, as drawn.
    static std::string Shown(CListCtrl& list, int row, int column) {
        // Asks the view's model for its display text, so the result is formatted as on screen,
        // thousands separators included, and not the raw value.
        return View(list)->model()->index(row, column).data().toString().toStdString();
    }

    // Clicks are given in the top window's client coordinates, while Qt gives positions inside a
    // child widget. The screen is the frame both sides know, so the point goes from the widget to
    // the screen and from there into the window.
    static QPoint InWindow(CWnd& top, QWidget* widget, QPoint local) {
        const QPoint screen = widget->mapToGlobal(local);
        CPoint point(screen.x(), screen.y());
        top.ScreenToClient(&point);
        return QPoint(point.x, point.y);
    }

    // Clicks the middle of a heading. The section's viewport position takes sideways scrolling
    // into account, and the click goes through the window, so the header's own click handling is
    // tested along with the sorting.
    static void ClickHeader(CRegionsWindow& window, int column) {
        QHeaderView* header = View(window.m_table)->header();
        const int middle =
            header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        ui_test::Click(window,
                       InWindow(window, header->viewport(), QPoint(middle, header->height() / 2)));
    }

    static void ClickRow(CRegionsWindow& window, int row) {
        QTreeView* view = View(window.m_table);
        // The row is scrolled into view and the scroll carried out before its rectangle is
        // measured; a row outside the viewport would give a point that the click cannot reach.
        view->scrollTo(view->model()->index(row, 0));
        ui_test::ProcessEvents();
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        ui_test::Click(window, InWindow(window, view->viewport(), cell.center()));
    }

    // Finds the row by the address it draws, so the answer follows the current sort order and
    // filter. It gives -1 when no row shows the address, which callers rule out before they click.
    static int RowOf(CRegionsWindow& window, ULONGLONG start) {
        for (int row = 0; row < window.m_table.GetItemCount(); ++row) {
            if (Shown(window.m_table, row, 0) == Hex16(start))
                return row;
        }
        return -1;
    }

    static std::string Hex16(ULONGLONG value) {
        char text[24];
        // Sixteen digits with leading zeros, as the table writes addresses: 0x10000000 becomes
        // 0x0000000010000000. That is 18 characters and the terminator, which fit in 24.
        std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
        return text;
    }

    HelperProcess helper;
};

TEST_F(RegionsWindowTest, ShowsEveryMappingWithItsSizesAndTheTotals) {
    CRegionsWindow& window = OpenRegions();
    EXPECT_TRUE(window.IsWindowVisible());
    const CRegionTable& model = window.m_model;
    // The process has its executable and stack mapped besides the regions the helper sets up, so
    // there must be more rows than helper regions.
    ASSERT_GT(model.RowCount(), HELPER_REGION_COUNT);
    EXPECT_EQ(window.m_table.GetItemCount(), static_cast<int>(model.RowCount()));
    const int row = RowOf(window, kHelperRegions[0].address);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Shown(window.m_table, row, CRegionTable::kEnd),
              Hex16(kHelperRegions[0].address + kHelperRegions[0].pages * HELPER_PAGE_SIZE));
    EXPECT_EQ(Shown(window.m_table, row, CRegionTable::kAccess), "rw-p");
    EXPECT_EQ(Shown(window.m_table, row, CRegionTable::kKind), "Private");
    EXPECT_EQ(Shown(window.m_table, row, CRegionTable::kResident), "64");
    EXPECT_EQ(Shown(window.m_table, row, CRegionTable::kPrivateDirty), "64");

    // The totals: one row per kind and the Total, each the sum of its rows.
    ASSERT_EQ(window.m_totals.GetItemCount(), kRegionKindCount + 1);
    EXPECT_EQ(Shown(window.m_totals, kRegionKindCount, 0), "Total");
    EXPECT_EQ(Shown(window.m_totals, kRegionKindCount, 1), std::to_string(model.RowCount()));
    // The kind's enum value is both its row in the totals list and its index in the model's
    // totals, so reordering the enum reorders the rows.
    const auto reserved = static_cast<int>(RegionKind::Reserved);
    EXPECT_EQ(Shown(window.m_totals, reserved, 0), "Reserved");
    EXPECT_EQ(Shown(window.m_totals, reserved, 1),
              std::to_string(model.Totals()[static_cast<std::size_t>(reserved)].regions));
    // The note is where the window says why sizes are lacking, so it must be empty when they were
    // read.
    EXPECT_EQ(window.m_note.GetWindowTextLength(), 0);
}

TEST_F(RegionsWindowTest, SortsByAHeaderClickAndReversesOnTheNext) {
    CRegionsWindow& window = OpenRegions();
    const int rows = window.m_table.GetItemCount();
    ClickHeader(window, CRegionTable::kSize);
    // The separators have to go before the conversion: std::stoull stops at the first character
    // that is not a digit and would read "1,024" as 1.
    const auto size = [&](int row) {
        std::string text = Shown(window.m_table, row, CRegionTable::kSize);
        text.erase(std::remove(text.begin(), text.end(), ','), text.end());
        return std::stoull(text);
    };
    QHeaderView* header = View(window.m_table)->header();
    // Only the two end rows are compared, and equality is allowed because mappings may share a
    // size.
    EXPECT_LE(size(0), size(rows - 1));
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), CRegionTable::kSize);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    ClickHeader(window, CRegionTable::kSize);
    EXPECT_GE(size(0), size(rows - 1));
    EXPECT_FALSE(window.m_model.SortAscending());
    EXPECT_EQ(header->sortIndicatorSection(), CRegionTable::kSize);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

// The window opens where it covers least of the main dialog, as wide as its columns where the
// screen has room, each column wide enough for its heading and its sort arrow.
TEST_F(RegionsWindowTest, OpensWhereItCoversLeastWithEveryHeadingWhole) {
    CRegionsWindow& window = OpenRegions();
    QHeaderView* header = View(window.m_table)->header();
    // Before any click on a heading the table is sorted by address, and the header says so.
    EXPECT_EQ(header->sortIndicatorSection(), CRegionTable::kAddress);
    for (CListCtrl* list : {&window.m_table, &window.m_totals}) {
        QHeaderView* heads = View(*list)->header();
        for (int c = 0; c < heads->count(); ++c) {
            const std::string heading =
                heads->model()->headerData(c, Qt::Horizontal).toString().toStdString();
            // The text's width plus the header's height, which is taken as the room for the sort
            // arrow beside it.
            EXPECT_GE(list->GetColumnWidth(c),
                      list->GetStringWidth(heading.c_str()) + heads->sizeHint().height())
                << heading;
        }
    }
    CRect main, own;
    dialog->GetWindowRect(&main);
    window.GetWindowRect(&own);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int columns = 0;
    for (int c = 0; c < header->count(); ++c)
        columns += header->sectionSize(c);
    CRect table;
    window.m_table.GetClientRect(&table);
    // Either outcome is right: the table shows all its columns without scrolling, or the window is
    // already as wide as the screen and cannot grow further.
    EXPECT_TRUE(table.Width() >= columns || own.Width() >= screenWidth)
        << table.Width() << " for " << columns << " in " << own.Width() << " of " << screenWidth;
    // The expected place comes from the same function with the sizes measured here, so the test
    // holds on a screen of any size. It shows that the window goes to that place, not that the
    // function chooses well.
    const CPoint best = LeastCoveringPlace(main, own.Width(), own.Height(), screenWidth,
                                           GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(own.left, best.x);
    EXPECT_EQ(own.top, best.y);
}

TEST_F(RegionsWindowTest, TheFilterBoxKeepsRowsThatHoldItsText) {
    CRegionsWindow& window = OpenRegions();
    auto* edit = qobject_cast<QLineEdit*>(ui_test::WidgetOf(window.m_filter));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // The text is typed key by key, so the filter runs after each letter, as it does for a user,
    // and not once on a finished text.
    QTest::keyClicks(edit, "---p");
    ui_test::ProcessEvents();
    const int rows = window.m_table.GetItemCount();
    ASSERT_GT(rows, 0);
    for (int row = 0; row < rows; ++row)
        EXPECT_EQ(Shown(window.m_table, row, CRegionTable::kAccess), "---p");
    // Region 1 is mapped without access, so its row has to survive this filter.
    EXPECT_GE(RowOf(window, kHelperRegions[1].address), 0);
    // The totals still describe the whole process.
    EXPECT_EQ(Shown(window.m_totals, kRegionKindCount, 1),
              std::to_string(window.m_model.Regions().regions.size()));
    edit->clear();
    ui_test::ProcessEvents();
    EXPECT_EQ(window.m_table.GetItemCount(),
              static_cast<int>(window.m_model.Regions().regions.size()));
}

TEST_F(RegionsWindowTest, ARowShowsItsWindowAndPageAndAMapClickSelectsItsRow) {
    CRegionsWindow& window = OpenRegions();
    // A copy of region 0 in the high window: choosing it moves the map there.
    const ULONGLONG high = HELPER_HIGH_WINDOW + kHelperRegions[0].address;
    const int row = RowOf(window, high);
    ASSERT_GE(row, 0);
    ClickRow(window, row);
    // The setup put the map on the lowest window, so the high one can only come from the click on
    // the row.
    EXPECT_EQ(dialog->m_processTable.GetAddressWindow(), HELPER_HIGH_WINDOW);
    EXPECT_EQ(ListColumn(0).front(), Hex16(high));
    EXPECT_EQ(window.m_table.GetNextItem(-1, LVNI_SELECTED), row);

    // Back in the map, a click on region 1's page selects region 1's row.
    const auto offset = static_cast<DWORD>(kHelperRegions[1].address);
    ShowPage(offset);
    ui_test::Click(*dialog, PageCellPoint(offset));
    EXPECT_EQ(window.m_table.GetNextItem(-1, LVNI_SELECTED),
              RowOf(window, HELPER_HIGH_WINDOW + kHelperRegions[1].address));
}

// In Whole Process a row frames its mapping's cells, a click on a cell selects the row of its
// mapping, and the strip's outline goes round the whole space.
TEST_F(RegionsWindowTest, InWholeProcessARowFramesItsCellsAndACellSelectsItsRow) {
    // The whole view is chosen before the window opens, so the clicks below are made with both in
    // place.
    dialog->Document().ShowWhole(true);
    CRegionsWindow& window = OpenRegions();
    ASSERT_NE(dialog->m_addressMap.GetLayout(), nullptr);
    const WholeLayout& layout = *dialog->m_addressMap.GetLayout();
    const HelperRegion& region = kHelperRegions[0];
    const ULONGLONG high = HELPER_HIGH_WINDOW + region.address;
    const int row = RowOf(window, high);
    ASSERT_GE(row, 0);
    ClickRow(window, row);
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    // The last cell is part of the range, hence the + 1 below: a region of 16 pages takes cells n
    // to n + 15, one page to a cell.
    ASSERT_TRUE(layout.CellsOf(high, high + region.pages * HELPER_PAGE_SIZE, &first, &last));
    EXPECT_EQ(last - first + 1, region.pages);
    // In this view a row only moves the frame; it must not switch the map back to a single window.
    EXPECT_TRUE(dialog->Document().IsWhole());
    EXPECT_EQ(dialog->m_addressMap.GetSelectedCell(), first);
    EXPECT_EQ(dialog->m_addressMap.GetLastFramedCell(), last);
    EXPECT_EQ(ListColumn(0).front(), Hex16(high));

    // A click on the cell of region 1's copy selects its row.
    const ULONGLONG other = HELPER_HIGH_WINDOW + kHelperRegions[1].address;
    std::uint32_t cell = 0;
    ASSERT_TRUE(layout.CellOf(other, &cell));
    dialog->m_addressMap.SetZoom(1.0f / 64);
    // With the cell centred, the middle of the client area lies on it, so the click needs no
    // arithmetic from cells to pixels.
    dialog->m_addressMap.CentreOnCell(cell);
    CRect client;
    dialog->m_addressMap.GetClientRect(&client);
    ui_test::Click(*dialog, MapPoint(client.Width() / 2, client.Height() / 2));
    EXPECT_EQ(window.m_table.GetNextItem(-1, LVNI_SELECTED), RowOf(window, other));

    // The strip's outline runs along its whole length.
    CRect strip;
    window.m_strip.GetClientRect(&strip);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, strip.Width(), strip.Height());
    // The object selected before is kept and put back at the end, because a bitmap must not be
    // deleted while a device context still holds it.
    HGDIOBJ previous = dc.SelectObject(&bitmap);
    window.m_strip.Draw(&dc, strip.Width(), strip.Height());
    // A COLORREF has red in its lowest byte and green in the next, so 0x0000FFFF is yellow. The
    // first and the last column of pixels are both checked, to show that the outline reaches each
    // end.
    EXPECT_EQ(dc.GetPixel(0, 4), 0x0000FFFFu);
    EXPECT_EQ(dc.GetPixel(strip.Width() - 1, 4), 0x0000FFFFu);
    dc.SelectGdiObject(previous);
}

TEST_F(RegionsWindowTest, AClickOnTheStripShowsThatStretchsWindow) {
    CRegionsWindow& window = OpenRegions();
    // Starting from window 0 makes sure that the change seen at the end is the work of the click.
    EXPECT_EQ(dialog->m_processTable.GetAddressWindow(), 0u);
    CRect strip;
    window.m_strip.GetClientRect(&strip);
    // The layout is worked out again from the same regions and the strip's present width, so the x
    // it gives for an address is where the strip draws it.
    const StripLayout layout = LayOutStrip(window.m_model.Regions(), strip.Width());
    const LONG x = layout.XOf(HELPER_HIGH_WINDOW + kHelperRegions[0].address);
    CPoint point(x, 4);
    window.m_strip.ClientToScreen(&point);
    window.ScreenToClient(&point);
    ui_test::Click(window, QPoint(point.x, point.y));
    EXPECT_EQ(dialog->m_processTable.GetAddressWindow(), HELPER_HIGH_WINDOW);
}

TEST_F(RegionsWindowTest, FollowsPicksAndRefreshAndReadsSizesOnlyWhileOpen) {
    CRegionsWindow& window = OpenRegions();
    HelperProcess other;
    ASSERT_TRUE(other.Start(HelperBits::k32)) << other.Error();
    // A refresh while the window is open starts a new read, which has to end before the pick below
    // starts its own.
    ui_test::Key(*dialog, Qt::Key_F5);
    WaitRead(window);
    ASSERT_TRUE(SelectProcessById(static_cast<DWORD>(other.Pid())));
    WaitRead(window);
    // The 32-bit helper has nothing above 4 GB.
    EXPECT_LT(window.m_model.Regions().regions.back().end, 0x100000000ull);
    EXPECT_GE(RowOf(window, kHelperRegions[0].address), 0);

    // Closed, it reads nothing on a pick.
    ui_test::Key(window, Qt::Key_Escape);
    EXPECT_FALSE(window.IsWindowVisible());
    ASSERT_TRUE(SelectProcessById(static_cast<DWORD>(helper.Pid())));
    EXPECT_FALSE(window.IsLoading());
    // The helper picked last is a 64-bit process with mappings above 4 GB. That the last region
    // still ends below shows that the model holds the 32-bit process and nothing was read for the
    // new pick.
    EXPECT_LT(window.m_model.Regions().regions.back().end, 0x100000000ull);
}

TEST_F(RegionsWindowTest, ASizedWindowGivesTheTableWhatItGains) {
    CRegionsWindow& window = OpenRegions();
    CRect before;
    window.m_table.GetWindowRect(&before);
    CRect totalsBefore;
    window.m_totals.GetWindowRect(&totalsBefore);
    CRect client;
    window.GetClientRect(&client);
    CRect frame;
    window.GetWindowRect(&frame);
    window.MoveWindow(frame.left, frame.top, frame.Width() + 200, frame.Height() + 150);
    ui_test::ProcessEvents();
    CRect after;
    window.m_table.GetWindowRect(&after);
    CRect totalsAfter;
    window.m_totals.GetWindowRect(&totalsAfter);
    CRect grown;
    window.GetClientRect(&grown);
    // The growth is measured and not taken from the 200 and 150 asked for, since the lists follow
    // the client area the window really got.
    const int dx = grown.Width() - client.Width();
    const int dy = grown.Height() - client.Height();
    EXPECT_GE(dx, 200);
    EXPECT_GE(dy, 150);
    EXPECT_EQ(after.Width(), before.Width() + dx);
    EXPECT_EQ(after.Height(), before.Height() + dy);
    EXPECT_EQ(totalsAfter.Width(), totalsBefore.Width() + dx);
    // The totals have a fixed number of rows, so they grow only in width and the table takes all
    // of the added height.
    EXPECT_EQ(totalsAfter.Height(), totalsBefore.Height());
}

TEST_F(RegionsWindowTest, ExportWritesTheTableOrSaysWhyNot) {
    CRegionsWindow& window = OpenRegions();
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("memscape-export-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string json = (folder / "regions.json").string();
    ASSERT_TRUE(window.ExportTo(json));
    std::ifstream in(json);
    const auto document = nlohmann::json::parse(in);
    EXPECT_EQ(document["pid"], helper.Pid());
    EXPECT_EQ(document["regions"].size(), window.m_model.RowCount());

    // Through the button and the save dialog, to CSV: one line per row (the helper's names
    // hold no line breaks) after the heading and the totals.
    const std::string csv = (folder / "regions.csv").string();
    // The handler has to be in place before the command is sent: the save dialog is modal, so
    // SendMessage does not return until something has closed it.
    ui_test::WhenModalShown([&](QWidget* widget) {
        auto* files = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(files, nullptr);
        files->selectFile(QString::fromStdString(csv));
        // accept is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(files)->accept();
    });
    window.SendMessage(WM_COMMAND, IDC_REGIONS_EXPORT);
    std::ifstream lines(csv);
    std::size_t count = 0;
    std::string heading;
    // Counts the lines and keeps the first: count is 0 only on the first pass, and later passes
    // assign the heading to itself.
    for (std::string line; std::getline(lines, line);)
        heading = count++ == 0 ? line : heading;
    EXPECT_EQ(count, 1 + kRegionKindCount + 1 + window.m_model.RowCount());
    // The columns of the command line's CSV, in its order.
    const CRegionTable commandLine;
    const std::string printed = FormatRegions(commandLine, {}, RegionFormat::Csv);
    EXPECT_EQ(heading, printed.substr(0, printed.find('\n')));

    // A folder that is not there: a message box with the reason, and no file.
    const std::string missing = (folder / "no such folder" / "x.csv").string();
    std::string said;
    ui_test::WhenModalShown([&](QWidget*) {
        QMessageBox* box = ui_test::OpenMessageBox();
        ASSERT_NE(box, nullptr);
        said = ui_test::MessageBoxText(box);
        ui_test::CloseMessageBox(box);
    });
    // The message box is answered by the handler set up above, so it must be registered first;
    // otherwise this call would wait for a user.
    EXPECT_FALSE(window.ExportTo(missing));
    EXPECT_NE(said.find("No such file or directory"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(missing));
    std::filesystem::remove_all(folder);
}

// Columns... opens the chooser with the columns on show checked; what is checked there is
// what the table shows, in the table's order with Name and Change last. A VmFlags cell
// says the flags in words when the pointer rests on it.
TEST_F(RegionsWindowTest, TheColumnChooserSetsTheColumnsShown) {
    CRegionsWindow& window = OpenRegions();
    std::vector<std::string> checkedAtFirst;
    ui_test::WhenModalShown([&](QWidget* chooser) {
        for (QCheckBox* box : chooser->findChildren<QCheckBox*>()) {
            // The state is noted before the box is clicked, so the list holds what the chooser
            // showed when it opened.
            if (box->isChecked())
                checkedAtFirst.push_back(box->text().toStdString());
            const QString title = box->text();
            // A click flips the box. VmFlags and Offset are thereby switched on and Locked is
            // switched off, as the headings expected below show.
            if (title == "VmFlags" || title == "Offset" || title == "Locked")
                box->click();
        }
        for (QPushButton* button : chooser->findChildren<QPushButton*>())
            if (button->text() == "OK")
                button->click();
    });
    ui_test::Click(window, ui_test::CentreOf(window, *window.GetDlgItem(IDC_REGIONS_COLUMNS)));
    ui_test::ProcessEvents();
    const CRegionTable defaults;
    std::vector<std::string> defaultTitles;
    for (const std::size_t c : defaults.ShownColumns())
        defaultTitles.push_back(defaults.Columns()[c].title);
    // The chooser's boxes need not be found in the table's order, so both lists are sorted and
    // only their contents compared.
    std::sort(checkedAtFirst.begin(), checkedAtFirst.end());
    std::sort(defaultTitles.begin(), defaultTitles.end());
    EXPECT_EQ(checkedAtFirst, defaultTitles);

    QHeaderView* header = View(window.m_table)->header();
    std::vector<std::string> headings;
    for (int i = 0; i < header->count(); ++i)
        headings.push_back(header->model()->headerData(i, Qt::Horizontal).toString().toStdString());
    const std::vector<std::string> expected = {
        "Address",       "End",      "Size (KB)",          "Access",        "Kind",
        "Resident (KB)", "PSS (KB)", "Private Dirty (KB)", "Swap (KB)",     "Huge Pages (KB)",
        "Offset",        "VmFlags",  "Active (KB)",        "Inactive (KB)", "Unevictable (KB)",
        "Name",          "Change"};
    EXPECT_EQ(headings, expected);

    const int row = RowOf(window, kHelperRegions[0].address);
    ASSERT_GE(row, 0);
    // With other columns on show a column's place in the view changes, so it is looked up among
    // the headings.
    const int flags =
        static_cast<int>(std::find(expected.begin(), expected.end(), "VmFlags") - expected.begin());
    const std::string letters = Shown(window.m_table, row, flags);
    // These are the kernel's letters for readable and writable, which the rw-p access of region 0
    // calls for.
    EXPECT_NE(letters.find("rd wr"), std::string::npos) << letters;
    const QModelIndex cell = View(window.m_table)->model()->index(row, flags);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString().toStdString(), VmFlagWords(letters));
    // Only a cell with something to explain has a tip; the address cell gives an invalid QVariant,
    // not an empty text.
    EXPECT_FALSE(View(window.m_table)->model()->index(row, 0).data(Qt::ToolTipRole).isValid());
}

// Group by file: one row per file, each summing its mappings' sizes, which a double click
// shows under it; the export writes the files.
TEST_F(RegionsWindowTest, GroupByFileSumsEachFilesMappings) {
    CRegionsWindow& window = OpenRegions();
    const CRegionTable& model = window.m_model;
    ui_test::Click(window,
                   ui_test::CentreOf(window, *window.GetDlgItem(IDC_REGIONS_GROUP_BY_FILE)));
    ASSERT_TRUE(window.GroupsByFile());
    const std::vector<FileGroup> files = GroupByFile(model.Regions());
    ASSERT_FALSE(files.empty());
    ASSERT_EQ(window.m_table.GetItemCount(), static_cast<int>(files.size()));

    // The helper's own executable, mapped in several pieces.
    const std::string exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(helper.Pid()) + "/exe").string();
    int fileRow = -1;
    // A closed file row has "+ " before its name and an open one "- ", so the prefix tells such a
    // row from a mapping's.
    for (int row = 0; row < window.m_table.GetItemCount(); ++row)
        if (Shown(window.m_table, row, CRegionTable::kName) == "+ " + exe)
            fileRow = row;
    ASSERT_GE(fileRow, 0);
    std::vector<std::size_t> mappings;
    for (std::size_t row = 0; row < model.RowCount(); ++row)
        if (model.RowRegion(row).name == exe)
            mappings.push_back(row);
    // With a single mapping the sums below would prove nothing, as each would equal its one value.
    ASSERT_GE(mappings.size(), 2u);
    // A file row has no kind of its own, so that column shows how many mappings it stands for.
    EXPECT_EQ(Shown(window.m_table, fileRow, CRegionTable::kKind),
              std::to_string(mappings.size()) + " mappings");
    // The rows were collected in the table's address order, so the first one has the lowest start,
    // and that is the address the file row shows.
    EXPECT_EQ(Shown(window.m_table, fileRow, CRegionTable::kAddress),
              Hex16(model.RowRegion(mappings.front()).start));
    for (const std::size_t column : {CRegionTable::kSize, CRegionTable::kResident,
                                     CRegionTable::kPss, CRegionTable::kPrivateDirty}) {
        ULONGLONG sum = 0;
        for (const std::size_t row : mappings)
            sum += std::get<ULONGLONG>(model.Cell(row, column));
        EXPECT_EQ(Shown(window.m_table, fileRow, static_cast<int>(column)),
                  FormatCell(sum, CellFormat::Kilobytes))
            << model.Columns()[column].title;
    }

    // A double click shows its mappings under it, each as the ungrouped table shows it.
    QTreeView* view = View(window.m_table);
    const QRect cell = view->visualRect(view->model()->index(fileRow, 0));
    ui_test::DoubleClick(window, InWindow(window, view->viewport(), cell.center()));
    ui_test::ProcessEvents();
    // Opening a file adds its mappings and leaves the other file rows in place: with 10 files and
    // 5 mappings there would be 15 rows.
    ASSERT_EQ(window.m_table.GetItemCount(), static_cast<int>(files.size() + mappings.size()));
    EXPECT_EQ(Shown(window.m_table, fileRow, CRegionTable::kName), "- " + exe);
    for (std::size_t i = 0; i < mappings.size(); ++i) {
        // The mappings come straight after their file row, so mapping 0 is at fileRow + 1.
        const int under = fileRow + 1 + static_cast<int>(i);
        EXPECT_EQ(Shown(window.m_table, under, CRegionTable::kAddress),
                  Hex16(model.RowRegion(mappings[i]).start));
        EXPECT_EQ(Shown(window.m_table, under, CRegionTable::kResident),
                  model.CellText(mappings[i], CRegionTable::kResident));
    }

    // The export follows: the files, as --regions --by file writes them.
    const auto path = std::filesystem::temp_directory_path() /
                      ("memscape-groups-" + std::to_string(getpid()) + ".csv");
    ASSERT_TRUE(window.ExportTo(path.string()));
    std::ifstream in(path);
    std::string heading;
    std::getline(in, heading);
    EXPECT_EQ(heading.rfind("start,mappings,size_kb", 0), 0u) << heading;
    std::filesystem::remove(path);
}

// Sizes cost the target a walk of its page tables: they are read when the window opens and
// on each pick or Refresh while it is open, never otherwise.
class RegionsReadTest : public MainDialogFixture {
protected:
    void SetUp() override {
        // The fake is installed and filled before the dialog opens, so that its first list of
        // processes already holds both.
        UseFake();
        for (DWORD pid : {21u, 22u}) {
            FakeProcess& p = fake.Add(pid);
            p.modules = {{0x10000, "/bin/app"}};
            p.regions = {{0, 0, 0, 0x10000, MEM_FREE, PAGE_NOACCESS, 0},
                         {0x10000, 0x10000, PAGE_EXECUTE_READ, 0x2000, MEM_COMMIT,
                          PAGE_EXECUTE_READ, MEM_IMAGE}};
            p.names[{0, 0x10000}] = "/bin/app";
            // The sizes cover the same range as the committed region above: 0x10000 to 0x12000 is
            // 0x2000 or 8192 bytes, two pages.
            p.sizes = {{0x10000, 0x12000, 8192, 8192, 0, 0, 0, 0}};
        }
        Open();
    }

    // Unlike WaitRead this accepts that there is no window, and then stops waiting at once.
    void Wait() {
        CRegionsWindow* window = dialog->GetRegionsWindow();
        ui_test::ProcessEventsUntil([window] { return window == nullptr || !window->IsLoading(); },
                                    std::chrono::seconds(30));
        ui_test::ProcessEvents();
    }
};

TEST_F(RegionsReadTest, OnlyWhileTheWindowIsOpen) {
    // Picking a process, moving over the map, clicking and redrawing are all done before the
    // window was ever opened, and none of them may read sizes.
    dialog->m_processTree.SelectItem(Root(0));
    ShowPage(0x10000);
    ui_test::Move(*dialog, PageCellPoint(0x10000));
    ui_test::Click(*dialog, PageCellPoint(0x10000));
    dialog->m_addressMap.Invalidate();
    ui_test::ProcessEvents();
    EXPECT_EQ(fake.sizeQueries, 0);

    dialog->SendMessage(WM_COMMAND, ID_VIEW_REGIONS);
    Wait();
    EXPECT_EQ(fake.sizeQueries, 1);
    // The free stretch below the image is not a mapping, so the one committed region makes the
    // only row.
    EXPECT_EQ(dialog->GetRegionsWindow()->m_model.RowCount(), 1u);
    dialog->m_processTree.SelectItem(Root(1));
    Wait();
    EXPECT_EQ(fake.sizeQueries, 2);
    // The click on the map selects a row from what has been read already, so the count must stay
    // where it is.
    ui_test::Click(*dialog, PageCellPoint(0x10000));
    ui_test::ProcessEvents();
    EXPECT_EQ(fake.sizeQueries, 2);

    ui_test::CloseBox(*dialog->GetRegionsWindow());
    ui_test::ProcessEvents();
    // With the window closed both triggers are tried, a pick and a refresh, and the count still
    // has to be 2.
    dialog->m_processTree.SelectItem(Root(0));
    dialog->RefreshProcesses();
    Wait();
    EXPECT_EQ(fake.sizeQueries, 2);
}

TEST_F(RegionsReadTest, SizesThatCannotBeReadShowTheLayoutAndWhy) {
    // Only the reading of sizes is made to fail, and it is set before the window opens; the layout
    // can still be read.
    fake.processes[0].sizesError = EACCES;
    dialog->m_processTree.SelectItem(Root(0));
    dialog->SendMessage(WM_COMMAND, ID_VIEW_REGIONS);
    Wait();
    CRegionsWindow& window = *dialog->GetRegionsWindow();
    ASSERT_EQ(window.m_table.GetItemCount(), 1);
    EXPECT_EQ(std::string(window.m_table.GetItemText(0, CRegionTable::kName)), "/bin/app");
    // The cell is empty and not 0, since an unread size is not a size of nothing.
    EXPECT_EQ(std::string(window.m_table.GetItemText(0, CRegionTable::kResident)), "");
    char note[256] = "";
    window.m_note.GetWindowText(note, sizeof note);
    EXPECT_NE(std::string(note).find("another user's process"), std::string::npos) << note;
}

} // namespace

namespace {

// A process the kernel refuses is explained in the window as --why explains it.
TEST_F(RegionsReadTest, ARefusedProcessIsExplainedAsWhyExplainsIt) {
    PROCESS_ACCESS_PROBLEM undumpable = AccessProblemOf(ACCESS_PROBLEM_NOT_DUMPABLE);
    fake.Add(23, {}).problem = undumpable;
    // The process was added after the dialog had opened, so the list has to be refreshed before it
    // can be picked.
    dialog->RefreshProcesses();
    ASSERT_TRUE(SelectProcessById(23));
    dialog->SendMessage(WM_COMMAND, ID_VIEW_REGIONS);
    Wait();
    char note[512] = "";
    dialog->GetRegionsWindow()->m_note.GetWindowText(note, sizeof note);
    // The whole note is compared, with its capital letter and full stop, so extra or missing words
    // fail as well.
    EXPECT_EQ(std::string(note),
              "Process 23 cannot be read: " + RefusalExplanation(undumpable) + ".");
    // The general text about another user's process would be wrong here, since this one is refused
    // because it is not dumpable.
    EXPECT_EQ(std::string(note).find("another user"), std::string::npos);
}

} // namespace
