// The strip's layout over a whole address space, and its pixels: runs and gaps in order,
// gaps narrow and labelled, every mapping coloured by its kind, the window on show outlined.
#include "map/region_strip.h"
#include "map/strip_layout.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr ULONGLONG kTop = 0x7ffffffff000ULL;

Region Make(ULONGLONG start, ULONGLONG end, RegionKind kind) {
    Region region;
    region.start = start;
    region.end = end;
    region.kind = kind;
    return region;
}

// A small program far above 4 GB: its executable, heap, a library, the stack.
RegionList Program() {
    RegionList list;
    list.userTop = kTop;
    list.regions = {
        Make(0x555555554000, 0x555555556000, RegionKind::Image),
        Make(0x555555556000, 0x555555560000, RegionKind::Image),
        Make(0x555555560000, 0x555555600000, RegionKind::Heap),
        Make(0x7f0000000000, 0x7f0000200000, RegionKind::Image),
        Make(0x7f0000200000, 0x7f0000201000, RegionKind::Reserved),
        Make(0x7ffd00000000, 0x7ffd00021000, RegionKind::Stack),
        // [vsyscall], the kernel's, above the end of user space.
        Make(0xffffffffff600000, 0xffffffffff601000, RegionKind::Image),
    };
    return list;
}

TEST(StripLayout, RunsAndShortenedGapsFillTheWidthInAddressOrder) {
    const StripLayout layout = LayOutStrip(Program(), 600);
    // gap, run, gap, run, gap, run, gap
    ASSERT_EQ(layout.pieces.size(), 7u);
    LONG x = 0;
    for (std::size_t i = 0; i < layout.pieces.size(); ++i) {
        const StripPiece& piece = layout.pieces[i];
        EXPECT_EQ(piece.gap, i % 2 == 0) << i;
        EXPECT_EQ(piece.left, x) << i;
        EXPECT_GT(piece.right, piece.left) << i;
        x = piece.right;
    }
    EXPECT_EQ(x, 600);
    EXPECT_EQ(layout.pieces[1].start, 0x555555554000u);
    EXPECT_EQ(layout.pieces[1].end, 0x555555600000u);
    // Terabytes of gap take no more than the runs of a few megabytes.
    for (std::size_t i = 0; i < layout.pieces.size(); i += 2)
        EXPECT_LE(layout.pieces[i].right - layout.pieces[i].left, 64);
    EXPECT_EQ(layout.pieces.back().end, kTop);
}

TEST(StripLayout, AddressesAndColumnsMapBothWays) {
    const RegionList list = Program();
    const StripLayout layout = LayOutStrip(list, 600);
    LONG last = -1;
    for (const Region& region : list.regions) {
        if (region.end > kTop)
            continue;
        const LONG x = layout.XOf(region.start);
        EXPECT_GE(x, last);
        last = x;
    }
    EXPECT_EQ(layout.XOf(0), 0);
    EXPECT_EQ(layout.XOf(kTop), 600);
    // Over a gap nothing is mapped; over a run the address lies in it.
    EXPECT_EQ(layout.AddressAt(layout.pieces[0].left), std::nullopt);
    for (LONG x = layout.pieces[3].left; x < layout.pieces[3].right; ++x) {
        const auto address = layout.AddressAt(x);
        ASSERT_TRUE(address.has_value()) << x;
        EXPECT_GE(*address, layout.pieces[3].start);
        EXPECT_LT(*address, layout.pieces[3].end);
    }
    EXPECT_EQ(layout.AddressAt(600), std::nullopt);
    EXPECT_EQ(layout.AddressAt(-1), std::nullopt);
}

TEST(StripLayout, EmptyListsAndNoWidth) {
    RegionList empty;
    empty.userTop = 0x100000000ULL;
    const StripLayout gapOnly = LayOutStrip(empty, 100);
    ASSERT_EQ(gapOnly.pieces.size(), 1u);
    EXPECT_TRUE(gapOnly.pieces[0].gap);
    EXPECT_EQ(gapOnly.pieces[0].right, 100);
    EXPECT_TRUE(LayOutStrip(Program(), 0).pieces.empty());
}

TEST(StripLayout, GapSizesInWords) {
    struct Case {
        ULONGLONG bytes;
        const char* words;
    } cases[] = {
        {4096, "4 KB"},
        {640 * 1024, "640 KB"},
        {0x100000000ULL, "4 GB"},
        {0xA0000000ULL, "2.5 GB"},
        {0x7f0000000000ULL - 0x555555600000ULL, "41 TB"},
        {0x800000000000ULL, "128 TB"},
        {100, "100 B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeInWords(c.bytes), c.words);
}

TEST(RegionStrip, ColoursEachMappingByKindAndOutlinesTheWindowOnShow) {
    const RegionList list = Program();
    CRegionStrip strip;
    strip.SetRegions(&list, 0x7f0000000000ULL);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 600, 40);
    HGDIOBJ previous = dc.SelectObject(&bitmap);
    strip.Draw(&dc, 600, 40);

    const StripLayout layout = LayOutStrip(list, 600);
    const LONG middle = 10;
    const LONG heap = (layout.XOf(0x555555560000) + layout.XOf(0x555555600000)) / 2;
    // COLORREF read back as the pixel's 0x00BBGGRR.
    EXPECT_EQ(dc.GetPixel(heap, middle), KindColour(RegionKind::Heap));
    const LONG stack = (layout.XOf(0x7ffd00000000) + layout.XOf(0x7ffd00021000)) / 2;
    EXPECT_EQ(dc.GetPixel(stack, middle), KindColour(RegionKind::Stack));
    // The window at 0x7f0000000000 begins with a gap's end: its outline's left edge is there.
    EXPECT_EQ(dc.GetPixel(layout.XOf(0x7f0000000000), middle), kStripOutline);
    EXPECT_NE(dc.GetPixel(layout.pieces[0].left + 1, 1), KindColour(RegionKind::Image));

    // In Whole Process the outline goes round the whole strip, and no longer round the window.
    strip.SetWindowBase(0x7f0000000000ULL, true);
    strip.Draw(&dc, 600, 40);
    for (LONG x : {0L, 1L, 598L, 599L})
        EXPECT_EQ(dc.GetPixel(x, middle), 0x0000FFFFu) << x;
    EXPECT_EQ(dc.GetPixel(heap, 0), 0x0000FFFFu);
    EXPECT_NE(dc.GetPixel(layout.XOf(0x7f0000000000), middle), 0x0000FFFFu);
    dc.SelectGdiObject(previous);
}

// Every kind's colour is far from every other, from the gaps' band and from the outline:
// a small heap beside the window's outline once vanished into it.
TEST(RegionStrip, ColoursStayApart) {
    const auto distance = [](COLORREF a, COLORREF b) {
        double sum = 0;
        for (int shift : {0, 8, 16}) {
            const double d = double((a >> shift) & 0xFF) - double((b >> shift) & 0xFF);
            sum += d * d;
        }
        return std::sqrt(sum);
    };
    std::vector<std::pair<std::string, COLORREF>> colours = {{"gap", kStripGap},
                                                             {"outline", kStripOutline}};
    for (int k = 0; k < kRegionKindCount; ++k)
        colours.emplace_back(RegionKindName(static_cast<RegionKind>(k)),
                             KindColour(static_cast<RegionKind>(k)));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        for (std::size_t j = i + 1; j < colours.size(); ++j)
            EXPECT_GE(distance(colours[i].second, colours[j].second), 100.0)
                << colours[i].first << " and " << colours[j].first;
    }
}

} // namespace
