// Whole Process in the main window, on the real helper: the menu item, a click on a cell
// dumping its page through the window that holds it, the read-out of a fold, going back to a
// window, and the Hilbert order.
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "command_line_run.h"
#include "main_dialog_fixture.h"
#include "res/resource_ids.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"
#include "ui_test_support.h"

namespace {

class WholeProcessView : public MainDialogFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
        Open();
        // A 64-bit process opens in Whole Process.
        ASSERT_TRUE(SelectProcessById(static_cast<DWORD>(helper.Pid())));
        ASSERT_TRUE(dialog->Document().IsWhole());
        ASSERT_NE(dialog->m_addressMap.GetLayout(), nullptr);
    }

    // The dialog client point of the middle of the cell of an address, with the view on it.
    QPoint CellPoint(ULONGLONG address) {
        const WholeLayout& layout = *dialog->m_addressMap.GetLayout();
        std::uint32_t cell = 0;
        EXPECT_TRUE(layout.CellOf(address, &cell));
        dialog->m_addressMap.SetZoom(1.0f / 64);
        dialog->m_addressMap.CentreOnCell(cell);
        CRect client;
        dialog->m_addressMap.GetClientRect(&client);
        return MapPoint(client.Width() / 2, client.Height() / 2);
    }

    HelperProcess helper;
};

TEST_F(WholeProcessView, AClickOnACellDumpsItsPageThroughItsWindow) {
    const ULONGLONG copy = HELPER_HIGH_WINDOW + kHelperRegions[0].address + 3 * HELPER_PAGE_SIZE;
    QTest::mouseClick(ui_test::WidgetOf(*dialog), Qt::LeftButton, Qt::NoModifier, CellPoint(copy));
    ui_test::ProcessEvents();
    ASSERT_TRUE(dialog->Document().Page().has_value());
    EXPECT_EQ(dialog->Shown().window + *dialog->Document().Page(), copy);
    EXPECT_TRUE(dialog->Document().IsWhole()) << "the picture stays whole";
    EXPECT_EQ(Indicators() & (PF_COMMITTED | PF_CAN_READ | PF_CAN_WRITE),
              PF_COMMITTED | PF_CAN_READ | PF_CAN_WRITE);
    // The dump's first row is the copy's page, in full.
    const std::vector<std::string> addresses = ListColumn(0);
    ASSERT_FALSE(addresses.empty());
    char expected[32];
    std::snprintf(expected, sizeof expected, "0x%016llx", static_cast<unsigned long long>(copy));
    EXPECT_EQ(addresses.front(), expected);
}

TEST_F(WholeProcessView, RefreshKeepsWholeProcessOnShow) {
    dialog->SendMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);
    ui_test::ProcessEvents();
    EXPECT_TRUE(dialog->Document().IsWhole());
    ASSERT_NE(dialog->m_addressMap.GetLayout(), nullptr);
    std::uint32_t cell = 0;
    // The high copy is in the same picture as the low one.
    EXPECT_TRUE(dialog->m_addressMap.GetLayout()->CellOf(kHelperRegions[0].address, &cell));
    EXPECT_TRUE(dialog->m_addressMap.GetLayout()->CellOf(
        HELPER_HIGH_WINDOW + kHelperRegions[0].address, &cell));
}

// File > Save Map As saves the square one pixel a cell, at each cell's place in the order on
// show: what --save-map --window whole saves, along the rows; another picture along the curve.
TEST_F(WholeProcessView, SaveMapAsSavesTheSquareAtTheCellsPlaces) {
    const std::string base = (std::filesystem::temp_directory_path() /
                              ("memscape-whole-" + std::to_string(getpid()) + "-"))
                                 .string();
    const std::string saved = base + "saved.png";
    const std::string command = base + "command.png";
    const std::string curve = base + "curve.png";
    std::string error;
    ASSERT_TRUE(dialog->SaveMapTo(saved, &error)) << error;
    ASSERT_EQ(RunCommandLine({"--pid", std::to_string(helper.Pid()), "--window", "whole",
                              "--save-map", command})
                  .status,
              std::optional<int>(0));
    const QImage rows(QString::fromStdString(saved));
    const std::uint32_t side = dialog->m_addressMap.GetLayout()->Side();
    ASSERT_EQ(rows.size(), QSize(static_cast<int>(side), static_cast<int>(side)));
    EXPECT_EQ(rows, QImage(QString::fromStdString(command)));

    dialog->SendMessage(WM_COMMAND, ID_VIEW_HILBERT, 0);
    ui_test::ProcessEvents();
    ASSERT_TRUE(dialog->SaveMapTo(curve, &error)) << error;
    const QImage hilbert(QString::fromStdString(curve));
    const WholeLayout& layout = *dialog->m_addressMap.GetLayout();
    ASSERT_EQ(layout.Order(), CellOrder::Hilbert);
    EXPECT_NE(hilbert, rows);
    const auto pixelOf = [&](ULONGLONG address) {
        std::uint32_t cell = 0;
        EXPECT_TRUE(layout.CellOf(address, &cell));
        const ::CellPoint point = layout.Position(cell);
        return hilbert.pixel(static_cast<int>(point.column),
                             static_cast<int>(side - 1 - point.row)) &
               0xFFFFFFu;
    };
    EXPECT_EQ(pixelOf(kHelperRegions[0].address), 0xFF0000u);
    EXPECT_EQ(pixelOf(HELPER_HIGH_WINDOW + kHelperRegions[1].address), 0x0000FFu);
    EXPECT_EQ(pixelOf(kHelperRegions[0].address + kHelperRegions[0].pages * HELPER_PAGE_SIZE),
              0x008000u);
    for (const std::string& file : {saved, command, curve})
        std::remove(file.c_str());
}

TEST_F(WholeProcessView, TheReadOutOfAFoldSaysHowMuchIsNotMapped) {
    const WholeLayout& layout = *dialog->m_addressMap.GetLayout();
    const ULONGLONG gap = kHelperRegions[0].address + kHelperRegions[0].pages * HELPER_PAGE_SIZE;
    std::uint32_t fold = 0;
    ASSERT_TRUE(layout.CellOf(gap, &fold));
    EXPECT_EQ(dialog->DescribeCell(fold), "64 KB not mapped: 0x0000000010010000 to "
                                          "0x0000000010020000");
    std::uint32_t page = 0;
    ASSERT_TRUE(layout.CellOf(kHelperRegions[2].address, &page));
    const std::string text = dialog->DescribeCell(page);
    EXPECT_EQ(text.rfind("0x0000000010030000\nCommitted, mapped, read", 0), 0u) << text;
}

TEST_F(WholeProcessView, AWindowChosenAfterwardsShowsThatWindowAndTheCurveReordersTheCells) {
    dialog->SendMessage(WM_COMMAND, ID_VIEW_HILBERT, 0);
    ui_test::ProcessEvents();
    ASSERT_NE(dialog->m_addressMap.GetLayout(), nullptr);
    EXPECT_EQ(dialog->m_addressMap.GetLayout()->Order(), CellOrder::Hilbert);
    dialog->SendMessage(WM_COMMAND, ID_ADDRESS_WINDOW_FIRST, 0);
    ui_test::ProcessEvents();
    EXPECT_EQ(dialog->m_addressMap.GetLayout(), nullptr);
    EXPECT_FALSE(dialog->Document().IsWhole());
    EXPECT_EQ(dialog->m_addressMap.GetPageCount(), 0x100000u);
    // View > Address Window > Whole Process goes back to it, still along the curve.
    dialog->SendMessage(WM_COMMAND, ID_VIEW_WHOLE_PROCESS, 0);
    ui_test::ProcessEvents();
    EXPECT_TRUE(dialog->Document().IsWhole());
    ASSERT_NE(dialog->m_addressMap.GetLayout(), nullptr);
    EXPECT_EQ(dialog->m_addressMap.GetLayout()->Order(), CellOrder::Hilbert);
}

// Watched in Whole Process: the helper maps, unmaps and reprotects regions, and the cells are
// laid out anew; it touches pages, and in Residency colours their cells change and no others.
class WatchedWhole : public MainDialogFixture {
protected:
    void Start(std::vector<std::string> arguments) {
        ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), std::move(arguments)))
            << helper.Error();
        Open();
        ASSERT_TRUE(SelectProcessById(static_cast<DWORD>(helper.Pid())));
        ASSERT_TRUE(dialog->Document().IsWhole());
    }

    const WholeLayout& Layout() { return *dialog->m_addressMap.GetLayout(); }
    // The word of the page's cell, or of the fold over it; 0 outside the mappings.
    PageFlags WordAt(ULONGLONG address) {
        std::uint32_t cell = 0;
        return Layout().CellOf(address, &cell) ? dialog->m_addressMap.GetPageFlags()[cell] : 0;
    }
    bool Folded(ULONGLONG address) {
        std::uint32_t cell = 0;
        return Layout().CellOf(address, &cell) && Layout().Describe(cell).gap;
    }

    HelperProcess helper;
};

TEST_F(WatchedWhole, MappingsThatChangeLayTheCellsOutAnew) {
    Start({"--snapshot-area", "0"});
    ASSERT_TRUE(Folded(HELPER_CHANGE_NEW));
    ASSERT_FALSE(Folded(HELPER_CHANGE_GONE));
    const PageFlags written = WordAt(HELPER_CHANGE_WRITTEN);
    const std::uint32_t cells = Layout().CellCount();
    dialog->SendMessage(WM_COMMAND, ID_VIEW_WATCH, 0);
    ASSERT_TRUE(dialog->IsWatching());
    ASSERT_TRUE(helper.Tell("change", "changed")) << helper.Error();
    ASSERT_TRUE(ui_test::ProcessEventsUntil(
        [&] { return !Folded(HELPER_CHANGE_NEW) && Folded(HELPER_CHANGE_GONE); },
        std::chrono::seconds(30)));
    EXPECT_TRUE(dialog->Document().IsWhole());
    // Three pages mapped (with a fold of their own), four unmapped (their fold joins the two
    // beside it), two more where a region grew and two gone where one shrank.
    EXPECT_EQ(Layout().CellCount(), cells + 3 - 4 + 2 - 2);
    EXPECT_EQ(WordAt(HELPER_CHANGE_NEW), written);
    EXPECT_EQ(WordAt(HELPER_CHANGE_PROTECTED + HELPER_PAGE_SIZE) & PF_CAN_WRITE, 0u);
    EXPECT_EQ(WordAt(HELPER_CHANGE_PROTECTED) & PF_CAN_WRITE, PF_CAN_WRITE);
    // The cell of a new page is drawn in its colour.
    std::uint32_t cell = 0;
    ASSERT_TRUE(Layout().CellOf(HELPER_CHANGE_NEW, &cell));
    dialog->m_addressMap.SetZoom(1.0f / 64);
    dialog->m_addressMap.CentreOnCell(cell);
    CRect client;
    dialog->m_addressMap.GetClientRect(&client);
    EXPECT_EQ(PixelAt(MapPoint(client.Width() / 2, client.Height() / 2)), 0xFF0000u);
}

TEST_F(WatchedWhole, TouchedPagesChangeTheirCellsAndNoOthers) {
    Start({"--residency"});
    dialog->SetColourByResidency(true);
    const auto cellOf = [&](ULONGLONG address) {
        std::uint32_t cell = 0;
        EXPECT_TRUE(Layout().CellOf(address, &cell));
        return cell;
    };
    const auto at = [&](ULONGLONG address) { return dialog->Residency().At(cellOf(address)); };
    ASSERT_EQ(at(HELPER_RES_WATCHED + HELPER_PAGE_SIZE), PAGE_RESIDENCY_NOT_PRESENT);
    const std::vector<BYTE> before = dialog->Residency().Values();
    dialog->SendMessage(WM_COMMAND, ID_VIEW_WATCH, 0);
    ASSERT_TRUE(helper.Signal(SIGUSR1, "touched"));
    // A reading under way as the helper touched its pages may have seen the last one and not
    // the first: wait for one that sees them all.
    ASSERT_TRUE(ui_test::ProcessEventsUntil(
        [&] {
            for (const unsigned page : {1u, 2u, 7u})
                if (at(HELPER_RES_WATCHED + page * HELPER_PAGE_SIZE) != PAGE_RESIDENCY_EXCLUSIVE)
                    return false;
            return true;
        },
        std::chrono::seconds(30)));
    const std::vector<BYTE>& after = dialog->Residency().Values();
    ASSERT_EQ(after.size(), before.size());
    // Within the watched region, exactly the touched pages' cells; the helper's own stack and
    // heap may change beside it as it answers the signal.
    const std::uint32_t first = cellOf(HELPER_RES_WATCHED);
    std::vector<std::uint32_t> changed;
    for (std::uint32_t i = first; i < first + HELPER_RES_PAGES && i < after.size(); ++i) {
        if (after[i] != before[i])
            changed.push_back(i);
    }
    EXPECT_EQ(changed, (std::vector<std::uint32_t>{first + 1, first + 2, first + 7}));
}

} // namespace
