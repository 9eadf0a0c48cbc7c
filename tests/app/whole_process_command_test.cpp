// --window whole on the command line: the saved picture of every mapping of the real helper,
// one pixel a cell in its state's or its residency's colour and the folds between them, and
// --window whole wherever --window is taken.
#include <cstdio>
#include <filesystem>
#include <string>

#include <QImage>

#include "command_line_run.h"
#include "inventory/process_table.h"
#include "inventory/whole_layout.h"
#include "map/residency_colouring.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// COLORREF keeps red in its lowest byte, while a masked QImage pixel keeps it in the third, so red
// and blue change places: 0x112233 becomes 0x332211.
unsigned Screen(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Each test gets its own helper and compares what the program made of it with a layout that the
// test process builds itself from the helper's mappings. The two agree only while the helper's
// mappings stay as they were when the picture was saved.
class WholeProcessCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {"--residency"}))
            << helper.Error();
        pid = std::to_string(helper.Pid());
        // This process's id in the name keeps test programs that run at once from overwriting each
        // other's picture.
        path = (std::filesystem::temp_directory_path() /
                ("memscape-whole-" + std::to_string(getpid()) + ".png"))
                   .string();
    }
    void TearDown() override { std::remove(path.c_str()); }

    // The helper's layout as this process reads its mappings now.
    WholeLayout Layout() {
        CProcessTable table;
        table.RefreshOne(static_cast<DWORD>(helper.Pid()));
        RegionList regions;
        // EXPECT, since ASSERT returns without a value and cannot stand in a function that returns
        // one; after a failure the caller still gets a layout.
        EXPECT_EQ(table.ListRegions(0, &regions), 0);
        // The order has to be the one the picture was saved in, or Position gives other places for
        // the same cells.
        return WholeLayout(regions, HELPER_PAGE_SIZE, CellOrder::Rows);
    }
    static unsigned PixelOf(const QImage& image, const WholeLayout& layout, ULONGLONG address) {
        std::uint32_t cell = 0;
        // An address without a cell gives a value that no colour can equal, because the mask below
        // clears the top byte of real pixels.
        if (!layout.CellOf(address, &cell))
            return 0xFFFFFFFF;
        const CellPoint point = layout.Position(cell);
        // Layout rows count up from the bottom and image rows down from the top: with a side of 4,
        // row 0 is read at y = 3.
        return image.pixel(static_cast<int>(point.column),
                           static_cast<int>(layout.Side() - 1 - point.row)) &
               0xFFFFFF;
    }

    HelperProcess helper;
    std::string pid;
    std::string path;
};

TEST_F(WholeProcessCommand, SavesEveryMappingOnePixelACell) {
    ASSERT_EQ(RunCommandLine({"--pid", pid, "--window", "whole", "--save-map", path}).status,
              std::optional<int>(0));
    const WholeLayout layout = Layout();
    const QImage image(QString::fromStdString(path));
    // A picture that failed to load has size 0 x 0 and stops the test here, before pixels are read
    // from it.
    ASSERT_EQ(image.size(), QSize(int(layout.Side()), int(layout.Side())));
    for (const HelperRegion& region : kHelperRegions) {
        // Each region is looked for at its own address and again HELPER_HIGH_WINDOW above it,
        // except that wideOnly regions have no second check.
        for (ULONGLONG high : {ULONGLONG{0}, ULONGLONG{HELPER_HIGH_WINDOW}}) {
            if (high != 0 && region.wideOnly)
                continue;
            const bool reserved = region.kind == HELPER_NO_ACCESS;
            for (unsigned page = 0; page < region.pages; ++page) {
                EXPECT_EQ(PixelOf(image, layout, high + region.address + page * HELPER_PAGE_SIZE),
                          reserved ? 0x0000FFu : 0xFF0000u)
                    << std::hex << high + region.address;
            }
        }
    }
    // The gap after the first region is folded into one darker green cell, right after its
    // last page's.
    const ULONGLONG gap = kHelperRegions[0].address + kHelperRegions[0].pages * HELPER_PAGE_SIZE;
    EXPECT_EQ(PixelOf(image, layout, gap), 0x008000u);
    std::uint32_t last = 0;
    std::uint32_t fold = 0;
    // gap - 1 is the last byte of the region's last page, so this also looks up an address inside
    // a page.
    ASSERT_TRUE(layout.CellOf(gap - 1, &last));
    ASSERT_TRUE(layout.CellOf(gap, &fold));
    EXPECT_EQ(fold, last + 1);
    // The square's cells past the last hold nothing.
    if (layout.CellCount() < layout.Side() * layout.Side()) {
        // Cells are numbered from 0, so the count is the index of the first empty one: 10 cells in
        // a square of side 4 leave 10 to 15 empty. A full square has none, hence the condition.
        const CellPoint past = layout.Position(layout.CellCount());
        EXPECT_EQ(image.pixel(int(past.column), int(layout.Side() - 1 - past.row)) & 0xFFFFFF,
                  0x404040u);
    }
}

TEST_F(WholeProcessCommand, SavesResidencyColours) {
    const CommandLineRun run = RunCommandLine(
        {"--pid", pid, "--window", "whole", "--save-map", path, "--colour", "residency"});
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    const WholeLayout layout = Layout();
    const QImage image(QString::fromStdString(path));
    ASSERT_EQ(image.size(), QSize(int(layout.Side()), int(layout.Side())));
    EXPECT_EQ(PixelOf(image, layout, HELPER_RES_TOUCHED),
              Screen(ResidencyLegendOf(PAGE_RESIDENCY_EXCLUSIVE).colour));
    EXPECT_EQ(PixelOf(image, layout, HELPER_RES_UNTOUCHED),
              Screen(ResidencyLegendOf(PAGE_RESIDENCY_NOT_PRESENT).colour));
    EXPECT_EQ(PixelOf(image, layout, HELPER_RES_FORKED),
              Screen(ResidencyLegendOf(PAGE_RESIDENCY_SHARED).colour));
    // Inaccessible pages stay in the reserved blue in residency colours too.
    EXPECT_EQ(PixelOf(image, layout, kHelperRegions[1].address), 0x0000FFu);
}

TEST_F(WholeProcessCommand, WholeIsTakenWhereverAWindowIs) {
    // What the line asks for, read without running it.
    const auto parse = [](std::vector<std::string> arguments, std::string* refusal) {
        // The parser gets a full argv, with the program's name first. It goes in before the
        // pointers are taken, since inserting moves the strings they point into.
        arguments.insert(arguments.begin(), "memscape");
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        CommandLine line;
        // The refusal string is shared by the calls, so text from an earlier one must not remain.
        refusal->clear();
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &line, refusal);
        return line;
    };
    std::string refusal;
    const CommandLine shown = parse({"--pid", pid, "--window", "whole"}, &refusal);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(shown.command, Command::Window);
    EXPECT_TRUE(shown.wholeProcess);
    EXPECT_FALSE(shown.window.has_value());

    const CommandLine window = parse({"--pid", pid, "--window", "0"}, &refusal);
    EXPECT_FALSE(window.wholeProcess);
    // Window 0 is a chosen window, unlike the empty optional that whole leaves.
    EXPECT_EQ(window.window, std::optional<ULONGLONG>(0));

    // A search through the whole process looks everywhere, as without --window.
    const CommandLine found =
        parse({"--pid", pid, "--window", "whole", "--find-hex", "4d 5a 90 00"}, &refusal);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(found.command, Command::Find);
    EXPECT_TRUE(found.wholeProcess);
    EXPECT_FALSE(found.window.has_value());

    // This one is really run, to see the exit status and the message: --regions refuses --window
    // even when its value is whole.
    const CommandLineRun regions = RunCommandLine({"--pid", pid, "--window", "whole", "--regions"});
    EXPECT_EQ(regions.status, std::optional<int>(2));
    EXPECT_NE(regions.err.find("takes no --window"), std::string::npos) << regions.err;
}

} // namespace
