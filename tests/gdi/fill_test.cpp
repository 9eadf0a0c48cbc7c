// Pixel layout of pictures, FillRect and FrameRect.
#include <climits>
#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"
#include "tests/gdi/picture.h"

namespace {

// One way of making a picture, with the row order its memory must then have.
struct StorageCase {
    const char* name;
    PictureKind kind;
    // True when the first row in memory is the lowest row of the drawing.
    bool bottomUp;
};

// Both tests below run for each kind: one draws and looks at memory, the other writes memory and
// reads the drawing.
class StorageTest : public GdiTestWithParam<StorageCase> {};

// Drawing is top-down in every picture; only the memory row order differs.
TEST_P(StorageTest, TopRowOfTheDrawingLandsInTheRightMemoryRow) {
    const StorageCase& c = GetParam();
    // Width and height differ, so a mix-up of the two shows in the size checks and in the word
    // index.
    constexpr int kWidth = 3, kHeight = 4;
    Picture picture(kWidth, kHeight, c.kind);
    // Three different bytes reveal a swapped channel. A COLORREF keeps red in its lowest byte, so
    // this value is 0x00563412, while the memory word has to be 0x00123456.
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    const RECT topLeft{0, 0, 1, 1};
    FillRect(picture.dc(), &topLeft, brush);
    // The fill is finished and the brush was never selected, so nothing needs it any more.
    DeleteObject(brush);

    DCPixels pixels;
    ASSERT_TRUE(GetDCPixels(picture.dc(), &pixels));
    EXPECT_EQ(pixels.width, kWidth);
    EXPECT_EQ(pixels.height, kHeight);
    // Three pixels of four bytes make 12: rows follow each other without padding, which the flat
    // word index below depends on.
    EXPECT_EQ(pixels.bytesPerRow, kWidth * 4u);
    EXPECT_EQ(pixels.bottomUp, c.bottomUp);
    // A picture may have no pointer of its own to compare; where it has one, both must name the
    // same memory.
    if (picture.bits() != nullptr) {
        EXPECT_EQ(pixels.bits, picture.bits());
    }

    // With four rows, the top of a bottom-up drawing is memory row 3, so the pixel is word 3 * 3 =
    // 9. Top-down it is word 0.
    const int memoryRow = c.bottomUp ? kHeight - 1 : 0;
    // Walks all twelve words, which also shows that new memory starts as zero and that the fill
    // stayed within its one pixel.
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // Memory words are 0x00RRGGBB.
        const std::uint32_t expected = i == memoryRow * kWidth ? 0x00123456u : 0u;
        EXPECT_EQ(pixels.bits[i], expected) << "word " << i;
    }
    // Row takes a row of the drawing and hides the memory order, so callers need not look at
    // bottomUp themselves.
    EXPECT_EQ(pixels.Row(0), pixels.bits + memoryRow * kWidth);
    EXPECT_EQ(GetPixel(picture.dc(), 0, 0), RGB(0x12, 0x34, 0x56));
}

// The opposite direction to the test above: the pixel goes in through Row and comes out through
// GetPixel.
TEST_P(StorageTest, PixelsWrittenToMemoryReadBackTopDown) {
    const StorageCase& c = GetParam();
    Picture picture(2, 3, c.kind);
    DCPixels pixels;
    ASSERT_TRUE(GetDCPixels(picture.dc(), &pixels));
    // The last row of the drawing is used because its place in memory differs between the two
    // orders.
    pixels.Row(2)[1] = 0x00AABBCC;
    EXPECT_EQ(GetPixel(picture.dc(), 1, 2), RGB(0xAA, 0xBB, 0xCC));
    EXPECT_EQ(GetPixel(picture.dc(), 0, 0), RGB(0, 0, 0));
    // The last of three rows is memory row 0 when bottom-up, giving word 1, and memory row 2 when
    // top-down, giving word 2 * 2 + 1 = 5.
    const int memoryRow = c.bottomUp ? 0 : 2;
    EXPECT_EQ(pixels.bits[memoryRow * 2 + 1], 0x00AABBCCu);
}

// A positive height in the header means bottom-up and a negative one top-down. A compatible bitmap
// has no such sign and is top-down.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StorageTest,
    testing::Values(StorageCase{"PositiveHeightDib", PictureKind::BottomUpDib, true},
                    StorageCase{"NegativeHeightDib", PictureKind::TopDownDib, false},
                    StorageCase{"CompatibleBitmap", PictureKind::Compatible, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiTest, GetPixelOutsideThePictureIsInvalid) {
    Picture picture(4, 3);
    // The last valid pixel of a 4 x 3 picture: black, and distinct from the invalid result one
    // step further.
    EXPECT_EQ(GetPixel(picture.dc(), 3, 2), RGB(0, 0, 0));
    // One step beyond each of the four sides, then the extremes of int. The first element spells
    // out std::pair so that the type of the list can be deduced; the others may then be plain
    // braces.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {INT_MIN, INT_MAX}})
        EXPECT_EQ(GetPixel(picture.dc(), x, y), CLR_INVALID) << x << ", " << y;
}

// A filled rectangle is the product of a column range and a row range, so each
// case gives the columns and the rows of the 8 x 8 picture that change.
struct FillCase {
    const char* name;
    // Right and bottom are exclusive: {2, 3, 5, 4} covers columns 2 to 4 and only row 3.
    RECT rect;
    // Eight characters, '#' for a column the rectangle reaches; rows works the same way.
    const char* columns;
    const char* rows;
};

class FillRectTest : public GdiTestWithParam<FillCase> {};

// Builds the expected picture from the two strings and compares it twice, once for the brush
// colour and once for the colour that was there before.
TEST_P(FillRectTest, FillsLeftAndTopButNotRightAndBottom) {
    const FillCase& c = GetParam();
    Picture picture(8, 8);
    picture.Fill(kUntouched);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    // Nonzero is required for all cases, so a rectangle that covers nothing is a success and not
    // an error.
    EXPECT_NE(FillRect(picture.dc(), &c.rect, brush), 0);
    DeleteObject(brush);

    std::string expected;
    // A pixel changes only where its column and its row are both marked.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            expected += c.columns[x] == '#' && c.rows[y] == '#' ? '#' : '.';
        expected += '\n';
    }
    EXPECT_EQ(picture.Rows(8, 8, RGB(255, 0, 0)), expected);
    // The exact opposite of the expected picture, with line ends left alone. Matching both proves
    // that each pixel has one of the two colours; the first comparison alone would miss a pixel
    // that turned into a third.
    std::string outside = expected;
    for (char& pixel : outside)
        pixel = pixel == '#' ? '.' : pixel == '.' ? '#' : pixel;
    EXPECT_EQ(picture.Rows(8, 8, kUntouched), outside);
}

// Clipping must come before any subtraction: the width of Huge, INT_MAX - INT_MIN, does not fit an
// int. Inverted is not put in order first; doing so would fill columns 3 and 4 of rows 2 and 3.
// RightOfPicture and BelowPicture start at 8, one past the last index, and so pin the exact edge.
INSTANTIATE_TEST_SUITE_P(
    Rects, FillRectTest,
    testing::Values(FillCase{"Inside", {2, 3, 5, 4}, "..###...", "...#...."},
                    FillCase{"Whole", {0, 0, 8, 8}, "########", "########"},
                    FillCase{"LastPixel", {7, 7, 8, 8}, ".......#", ".......#"},
                    FillCase{"ClippedTopLeft", {-3, -3, 2, 2}, "##......", "##......"},
                    FillCase{"ClippedBottomRight", {6, 5, 20, 20}, "......##", ".....###"},
                    FillCase{"WholeRowsInTheMiddle", {-1, 2, 9, 5}, "########", "..###..."},
                    FillCase{"Huge", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, "########", "########"},
                    FillCase{"ZeroWidth", {3, 3, 3, 5}, "........", "........"},
                    FillCase{"ZeroHeight", {3, 3, 5, 3}, "........", "........"},
                    FillCase{"Inverted", {5, 4, 3, 2}, "........", "........"},
                    FillCase{"RightOfPicture", {8, 0, 9, 8}, "........", "........"},
                    FillCase{"BelowPicture", {0, 8, 8, 12}, "........", "........"}),
    [](const auto& info) { return std::string(info.param.name); });

// A null brush is a valid brush that paints nothing, so both calls report success while each pixel
// stays. The dead brush further down reports 0 instead.
TEST_F(GdiTest, NullBrushFillsNothing) {
    Picture picture(4, 4);
    picture.Fill(kUntouched);
    const RECT all{0, 0, 4, 4};
    EXPECT_NE(FillRect(picture.dc(), &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 0);
    EXPECT_NE(FrameRect(picture.dc(), &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 0);
    EXPECT_EQ(picture.Rows(4, 4, kUntouched), "####\n####\n####\n####\n");
}

TEST_F(GdiTest, StockBrushesHaveTheirColours) {
    // Pairs each stock index with the exact colour it has to paint.
    const std::pair<int, COLORREF> brushes[] = {{WHITE_BRUSH, RGB(255, 255, 255)},
                                                {LTGRAY_BRUSH, RGB(192, 192, 192)},
                                                {GRAY_BRUSH, RGB(128, 128, 128)},
                                                {DKGRAY_BRUSH, RGB(64, 64, 64)},
                                                {BLACK_BRUSH, RGB(0, 0, 0)}};
    Picture picture(1, 1);
    const RECT all{0, 0, 1, 1};
    for (auto [index, color] : brushes) {
        // Painted over before each brush, so that a fill which does nothing cannot pass on the
        // colour of the brush before.
        picture.Fill(kUntouched);
        FillRect(picture.dc(), &all, static_cast<HBRUSH>(GetStockObject(index)));
        EXPECT_EQ(GetPixel(picture.dc(), 0, 0), color) << "stock object " << index;
    }
}

TEST_F(GdiTest, FillRefusesDeadHandles) {
    Picture picture(2, 2);
    picture.Fill(kUntouched);
    const RECT all{0, 0, 2, 2};
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    // From here on the variable holds a dead handle, which both drawing calls must notice.
    DeleteObject(brush);
    EXPECT_EQ(FillRect(picture.dc(), &all, brush), 0);
    EXPECT_EQ(FrameRect(picture.dc(), &all, brush), 0);
    // The brush and context are good here, so the missing rectangle alone causes the refusal; the
    // next line does the same for a missing context.
    EXPECT_EQ(FillRect(picture.dc(), nullptr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    EXPECT_EQ(FillRect(nullptr, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    // None of the four refused calls may have drawn before it gave up.
    EXPECT_EQ(picture.Rows(2, 2, kUntouched), "##\n##\n");
}

// A later object in a freed slot does not answer to the old handle.
TEST_F(GdiTest, HandleOfAFreedBrushStaysDeadWhenItsSlotIsReused) {
    Picture picture(1, 1);
    const RECT all{0, 0, 1, 1};
    HBRUSH first = CreateSolidBrush(RGB(255, 0, 0));
    DeleteObject(first);
    // Created directly after the deletion so that it can take the freed slot. If the old handle
    // still reached that slot, the first fill below would paint blue.
    HBRUSH second = CreateSolidBrush(RGB(0, 0, 255));
    picture.Fill(kUntouched);
    EXPECT_EQ(FillRect(picture.dc(), &all, first), 0);
    EXPECT_EQ(GetPixel(picture.dc(), 0, 0), kUntouched);
    // The new handle must work even though the old one was just refused.
    EXPECT_NE(FillRect(picture.dc(), &all, second), 0);
    EXPECT_EQ(GetPixel(picture.dc(), 0, 0), RGB(0, 0, 255));
    DeleteObject(second);
}

// A rectangle and the whole picture it should give, since a frame is not a product of columns and
// rows as a fill is.
struct FrameCase {
    const char* name;
    RECT rect;
    // Each of the five rows ends in a line break, the form in which Rows returns a picture.
    const char* picture; // 6 x 5, '#' where the frame is
};

// Kept apart from FillRectTest because its cases describe the result in another form.
class FrameRectTest : public GdiTestWithParam<FrameCase> {};

TEST_P(FrameRectTest, DrawsOnePixelInsideTheRectangle) {
    const FrameCase& c = GetParam();
    Picture picture(6, 5);
    picture.Fill(kUntouched);
    HBRUSH brush = CreateSolidBrush(RGB(255, 255, 0));
    // As with FillRect, empty and inverted rectangles draw nothing and still succeed.
    EXPECT_NE(FrameRect(picture.dc(), &c.rect, brush), 0);
    DeleteObject(brush);
    EXPECT_EQ(picture.Rows(6, 5, RGB(255, 255, 0)), c.picture);
}

// Edges lie on left, top, right - 1 and bottom - 1, and are clipped where they are, not moved to
// the border of the picture. ClippedTopLeft has its left and top edges at -2, out of sight, so
// only column 2 and row 2 appear. LargerThanPicture loses columns -1 and 6 and keeps rows 1 and 3.
// In TwoByTwo the edges meet and leave no hole.
INSTANTIATE_TEST_SUITE_P(Rects, FrameRectTest,
                         testing::Values(FrameCase{"Inside",
                                                   {1, 1, 5, 4},
                                                   "......\n"
                                                   ".####.\n"
                                                   ".#..#.\n"
                                                   ".####.\n"
                                                   "......\n"},
                                         FrameCase{"TwoByTwo",
                                                   {0, 0, 2, 2},
                                                   "##....\n"
                                                   "##....\n"
                                                   "......\n"
                                                   "......\n"
                                                   "......\n"},
                                         FrameCase{"OnePixel",
                                                   {5, 4, 6, 5},
                                                   "......\n"
                                                   "......\n"
                                                   "......\n"
                                                   "......\n"
                                                   ".....#\n"},
                                         FrameCase{"OneColumnWide",
                                                   {2, 1, 3, 4},
                                                   "......\n"
                                                   "..#...\n"
                                                   "..#...\n"
                                                   "..#...\n"
                                                   "......\n"},
                                         FrameCase{"ClippedTopLeft",
                                                   {-2, -2, 3, 3},
                                                   "..#...\n"
                                                   "..#...\n"
                                                   "###...\n"
                                                   "......\n"
                                                   "......\n"},
                                         FrameCase{"LargerThanPicture",
                                                   {-1, 1, 7, 4},
                                                   "......\n"
                                                   "######\n"
                                                   "......\n"
                                                   "######\n"
                                                   "......\n"},
                                         FrameCase{"Empty",
                                                   {2, 2, 2, 4},
                                                   "......\n"
                                                   "......\n"
                                                   "......\n"
                                                   "......\n"
                                                   "......\n"},
                                         FrameCase{"Inverted",
                                                   {4, 3, 1, 1},
                                                   "......\n"
                                                   "......\n"
                                                   "......\n"
                                                   "......\n"
                                                   "......\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
