// BitBlt and StretchBlt: which source pixel each destination pixel takes.
#include <climits>
#include <string>

#include "platform/gdi/gdi.h"
#include "tests/gdi/picture.h"

namespace {

// Copies are separable: a case names one axis and is run along x and along y.
// Each expected character is the source column (or row) that the destination
// column (or row) shows, '-' where the destination keeps its pixel.
struct AxisCase {
    // Becomes the suffix of the generated test name, so googletest needs it unique within its
    // table and made of letters, digits or underscores.
    const char* name;
    // May lie outside the picture on either side, as may the source start; clipping has to shift
    // both together.
    int dst;
    int size;
    int src;
    int srcSize; // StretchBlt only
    // Must hold exactly kSide characters, since ReadAxis returns one for each position.
    const char* expected;
};

// Has to stay at 10 or below: a source position is written as the single digit '0' + s.
constexpr int kSide = 8;

// Names the axis under test; the other axis is copied whole and one to one.
enum class Axis { X, Y };

// The destination picture read back along the axis; '?' for a pixel that
// matches neither its source nor the untouched colour.
std::string ReadAxis(const Picture& dst, Axis axis) {
    // A position gets a digit or '-' only if all eight pixels across the axis agree. One stray
    // pixel turns it into '?', which no expected string contains.
    std::string result;
    for (int i = 0; i < kSide; ++i) {
        char shown = '?';
        for (int other = 0; other < kSide; ++other) {
            const int x = axis == Axis::X ? i : other;
            const int y = axis == Axis::X ? other : i;
            const COLORREF pixel = GetPixel(dst.dc(), x, y);
            char here = '?';
            if (pixel == kUntouched) {
                here = '-';
            } else {
                // Only the coordinate along the axis is searched. The other stays at the pixel's
                // own value, so a pixel that also slipped sideways finds no match and stays '?'.
                for (int s = 0; s < kSide; ++s)
                    if (pixel == (axis == Axis::X ? Coded(s, y) : Coded(x, s)))
                        here = static_cast<char>('0' + s);
            }
            // The first pixel sets the answer and the rest can only confirm it. Once it is '?', no
            // later pixel can bring a digit back.
            if (other == 0)
                shown = here;
            else if (here != shown)
                shown = '?';
        }
        result += shown;
    }
    return result;
}

// The pictures of the map: a bottom-up source and a top-down back buffer.
class CopyTest : public GdiTestWithParam<AxisCase> {
protected:
    // Builds both pictures anew for each call, so the run along y never sees what the run along x
    // left behind.
    std::string Run(Axis axis, bool stretch) {
        const AxisCase& c = GetParam();
        Picture src(kSide, kSide, PictureKind::BottomUpDib);
        src.PaintCoded(kSide, kSide);
        // The two pictures store their rows in opposite order, so a copy that ignores the memory
        // order of either one comes out upside down in the run along y.
        Picture dst(kSide, kSide, PictureKind::Compatible);
        dst.Fill(kUntouched);
        // A new context starts in BLACKONWHITE, which on Windows combines the pixels a reduction
        // drops. COLORONCOLOR leaves whole source pixels, the only thing ReadAxis can name.
        SetStretchBltMode(dst.dc(), COLORONCOLOR);
        BOOL done;
        if (axis == Axis::X) {
            done = stretch ? StretchBlt(dst.dc(), c.dst, 0, c.size, kSide, src.dc(), c.src, 0,
                                        c.srcSize, kSide, SRCCOPY)
                           : BitBlt(dst.dc(), c.dst, 0, c.size, kSide, src.dc(), c.src, 0, SRCCOPY);
        } else {
            done = stretch ? StretchBlt(dst.dc(), 0, c.dst, kSide, c.size, src.dc(), 0, c.src,
                                        kSide, c.srcSize, SRCCOPY)
                           : BitBlt(dst.dc(), 0, c.dst, kSide, c.size, src.dc(), 0, c.src, SRCCOPY);
        }
        // Holds for each case, also those that copy nothing: an empty, negative or fully clipped
        // copy still counts as success.
        EXPECT_TRUE(done);
        return ReadAxis(dst, axis);
    }
};

// A class of its own keeps the tables apart, since googletest runs each TEST_P of a suite with all
// values instantiated for that suite.
class BitBltTest : public CopyTest {};

TEST_P(BitBltTest, CopiesOneToOneClippedOnBothSides) {
    EXPECT_EQ(Run(Axis::X, false), GetParam().expected);
    EXPECT_EQ(Run(Axis::Y, false), GetParam().expected);
}

// Column x shows source column src + (x - dst), if both lie inside. In BothClipped that is x + 3 -
// 5, so columns 0 and 1 would need -2 and -1 and keep their pixels, while column 2 shows 0.
// FarBefore ends at INT_MIN + INT_MAX = -1, just left of the picture. In FarAfter the end, INT_MAX
// + INT_MAX, does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BitBltTest,
    testing::Values(AxisCase{"Whole", 0, 8, 0, 0, "01234567"},
                    AxisCase{"Inside", 2, 4, 1, 0, "--1234--"},
                    AxisCase{"DestinationBeforeStart", -2, 6, 0, 0, "2345----"},
                    AxisCase{"DestinationPastEnd", 5, 6, 0, 0, "-----012"},
                    AxisCase{"SourceBeforeStart", 0, 8, -3, 0, "---01234"},
                    AxisCase{"SourcePastEnd", 0, 8, 4, 0, "4567----"},
                    AxisCase{"BothClipped", -3, 20, -5, 0, "--012345"},
                    AxisCase{"ZeroSize", 0, 0, 0, 0, "--------"},
                    AxisCase{"NegativeSize", 4, -4, 0, 0, "--------"},
                    AxisCase{"FarBefore", INT_MIN, INT_MAX, 0, 0, "--------"},
                    AxisCase{"FarAfter", INT_MAX, INT_MAX, INT_MIN, 0, "--------"},
                    AxisCase{"SourceFarAway", 0, 8, INT_MAX, 0, "--------"}),
    [](const auto& info) { return std::string(info.param.name); });

class StretchBltTest : public CopyTest {};

TEST_P(StretchBltTest, TakesWholeSourcePixels) {
    EXPECT_EQ(Run(Axis::X, true), GetParam().expected);
    EXPECT_EQ(Run(Axis::Y, true), GetParam().expected);
}

// The source pixel is the one under the centre of the destination pixel: src + (2 * i + 1) *
// srcSize / (2 * size), rounded down, with i counted from dst before clipping. ThreeOverFive gives
// 0.3, 0.9, 1.5, 2.1 and 2.7, hence 00122. HugeReduction starts at INT_MAX / 16 = 134217727, which
// its src moves to 0; the next step is already far outside, and the product needs more than 32
// bits. Negative sizes copy nothing, so there is no mirroring.
INSTANTIATE_TEST_SUITE_P(
    Scales, StretchBltTest,
    testing::Values(AxisCase{"OneToOne", 0, 8, 0, 8, "01234567"},
                    AxisCase{"TwiceAsLarge", 0, 8, 0, 4, "00112233"},
                    AxisCase{"ThreeTimesFromAnOffset", 1, 6, 1, 2, "-111222-"},
                    AxisCase{"Half", 2, 4, 0, 8, "--1357--"},
                    AxisCase{"ThreeOverFive", 0, 5, 0, 3, "00122---"},
                    AxisCase{"FiveOverThree", 0, 3, 3, 5, "357-----"},
                    AxisCase{"SixOverFour", 0, 4, 1, 6, "1346----"},
                    AxisCase{"TwoOverThree", 0, 3, 0, 2, "011-----"},
                    AxisCase{"SourceBeforeStart", 0, 4, -2, 4, "--01----"},
                    AxisCase{"SourcePastEnd", 0, 8, 6, 4, "6677----"},
                    // Wider than the picture on both sides, as a view of the whole map.
                    AxisCase{"SourceAroundThePicture", 0, 8, -4, 16, "--1357--"},
                    AxisCase{"DestinationBeforeStart", -2, 6, 0, 6, "2345----"},
                    AxisCase{"DestinationPastEnd", 6, 4, 0, 2, "------00"},
                    AxisCase{"OneSourcePixelEverywhere", -5, 20, 3, 1, "33333333"},
                    AxisCase{"ZeroSize", 0, 0, 0, 4, "--------"},
                    AxisCase{"ZeroSourceSize", 0, 8, 0, 0, "--------"},
                    AxisCase{"NegativeSize", 0, -8, 0, 8, "--------"},
                    AxisCase{"NegativeSourceSize", 0, 8, 8, -8, "--------"},
                    AxisCase{"SourceFarBeyond", 0, 8, INT_MIN, INT_MAX, "--------"},
                    AxisCase{"HugeReduction", 0, 8, -134217727, INT_MAX, "0-------"},
                    AxisCase{"HugeDestination", INT_MIN, INT_MAX, 0, 8, "--------"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiTest, StretchBltScalesBothAxesAtOnce) {
    Picture src(kSide, kSide);
    src.PaintCoded(kSide, kSide);
    Picture dst(4, 4, PictureKind::Compatible);
    dst.Fill(kUntouched);
    // Columns 2 and 3 doubled; rows 0, 2, 4 and 6 kept.
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 2, 0, 2, 8, SRCCOPY));
    // Each source column fills two destination columns, so x = 0 to 3 show 2, 2, 3, 3. Rows shrink
    // by half and the pixel centres fall on source rows 1, 3, 5 and 7.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GetPixel(dst.dc(), x, y), Coded(2 + x / 2, 2 * y + 1)) << x << ", " << y;
}

// Within one picture every pixel is read before anything is written over it.
struct OverlapCase {
    const char* name;
    // Chooses the call; srcSize counts only when this is true.
    bool stretch;
    int dst, size, src, srcSize;
    // Has no '-', because a position outside the destination shows its own original number.
    const char* expected;
};

class OverlapTest : public GdiTestWithParam<OverlapCase> {};

TEST_P(OverlapTest, CopiesWithinOnePictureFromTheOriginalPixels) {
    const OverlapCase& c = GetParam();
    // Each axis starts from a freshly painted picture, as the copy changes its own source.
    for (Axis axis : {Axis::X, Axis::Y}) {
        Picture picture(kSide, kSide);
        picture.PaintCoded(kSide, kSide);
        const bool x = axis == Axis::X;
        if (c.stretch)
            StretchBlt(picture.dc(), x ? c.dst : 0, x ? 0 : c.dst, x ? c.size : kSide,
                       x ? kSide : c.size, picture.dc(), x ? c.src : 0, x ? 0 : c.src,
                       x ? c.srcSize : kSide, x ? kSide : c.srcSize, SRCCOPY);
        else
            BitBlt(picture.dc(), x ? c.dst : 0, x ? 0 : c.dst, x ? c.size : kSide,
                   x ? kSide : c.size, picture.dc(), x ? c.src : 0, x ? 0 : c.src, SRCCOPY);
        // Reads only the line at 3 across the axis. A pixel that matches nothing adds no
        // character, so the string comes out short and the comparison fails.
        std::string shown;
        for (int i = 0; i < kSide; ++i)
            for (int s = 0; s < kSide; ++s)
                if (GetPixel(picture.dc(), x ? i : 3, x ? 3 : i) == (x ? Coded(s, 3) : Coded(3, s)))
                    shown += static_cast<char>('0' + s);
        EXPECT_EQ(shown, c.expected) << (x ? "along x" : "along y");
    }
}

// Each case breaks if pixels are read after being overwritten. Copying BitBltForward in place from
// left to right would give 01010101, and BitBltBackward from right to left 67676767. In
// StretchReduce column 6 needs source 5, which has by then been replaced by 3.
INSTANTIATE_TEST_SUITE_P(
    Copies, OverlapTest,
    testing::Values(OverlapCase{"BitBltForward", false, 2, 6, 0, 0, "01012345"},
                    OverlapCase{"BitBltBackward", false, 0, 6, 2, 0, "23456767"},
                    OverlapCase{"StretchEnlarge", true, 0, 8, 0, 4, "00112233"},
                    OverlapCase{"StretchReduce", true, 4, 4, 0, 8, "01231357"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiTest, BlitsRefuseOtherOperationsAndDeadContexts) {
    Picture src(2, 2);
    src.Fill(RGB(255, 0, 0));
    Picture dst(2, 2);
    dst.Fill(kUntouched);
    // A handle that was once valid, to be told apart from the null one below.
    HDC dead = CreateCompatibleDC(nullptr);
    DeleteDC(dead);
    constexpr DWORD kPatCopy = 0x00F00021;
    // Both contexts are live here, so only the operation can be the reason to refuse.
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, kPatCopy));
    EXPECT_FALSE(StretchBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 2, 2, kPatCopy));
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 2, 2, dead, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dead, 0, 0, 2, 2, src.dc(), 0, 0, 2, 2, SRCCOPY));
    // Rows marks pixels of the given colour with '#', so this shows that no refused call wrote
    // even one red pixel.
    EXPECT_EQ(dst.Rows(2, 2, kUntouched), "##\n##\n");
}

} // namespace
