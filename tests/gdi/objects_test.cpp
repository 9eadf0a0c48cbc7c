// Creating, selecting and deleting contexts, bitmaps and brushes.
#include <climits>
#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"
#include "tests/gdi/picture.h"

#if defined(__SANITIZE_ADDRESS__)
// Lets an allocation that cannot be had return null here as it does without
// the sanitizer, instead of ending the run.
extern "C" const char* __asan_default_options() {
    // The address sanitizer calls this function at startup. The TooLarge case below describes
    // INT_MAX * 65536 pixels of four bytes, about 2 to the power of 49 bytes.
    return "allocator_may_return_null=1";
}
#endif

namespace {

// GetObject returns the number of bytes it wrote, so anything but the full size is a failure; the
// structure then keeps its zeros.
BITMAP SizeOf(HGDIOBJ bitmap) {
    BITMAP info{};
    EXPECT_EQ(GetObject(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    return info;
}

TEST_F(GdiTest, NewContextHoldsAOneByOneDefaultBitmap) {
    // No reference context is needed: null is accepted.
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    DCPixels pixels;
    ASSERT_TRUE(GetDCPixels(dc, &pixels));
    EXPECT_EQ(pixels.width, 1);
    EXPECT_EQ(pixels.height, 1);

    HBITMAP bitmap = CreateCompatibleBitmap(dc, 5, 3);
    // Selecting hands back what was there before, which is the only way for a caller to get hold
    // of the default bitmap.
    HGDIOBJ original = SelectObject(dc, bitmap);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(SizeOf(original).bmWidth, 1);
    EXPECT_EQ(SizeOf(original).bmHeight, 1);
    // It belongs to the layer, not to the caller.
    EXPECT_FALSE(DeleteObject(original));

    // Putting the default back releases the other bitmap, so the deletion below frees it at once.
    EXPECT_EQ(SelectObject(dc, original), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(GdiTest, EveryNewContextStartsWithTheSameDefaultBitmap) {
    HDC first = CreateCompatibleDC(nullptr);
    // Made from another context, to show that the reference changes nothing about the default.
    HDC second = CreateCompatibleDC(first);
    HBITMAP a = CreateCompatibleBitmap(first, 1, 1);
    HBITMAP b = CreateCompatibleBitmap(second, 1, 1);
    HGDIOBJ fromFirst = SelectObject(first, a);
    // One handle serves all contexts, so the default bitmap is exempt from the rule that a bitmap
    // is held by one context at a time.
    EXPECT_EQ(SelectObject(second, b), fromFirst);
    // Going back to it is allowed in both at once.
    EXPECT_EQ(SelectObject(first, fromFirst), a);
    EXPECT_EQ(SelectObject(second, fromFirst), b);
    DeleteObject(a);
    DeleteObject(b);
    DeleteDC(first);
    DeleteDC(second);
}

// A context has one place for a bitmap and one for a brush, and selecting into one leaves the
// other alone.
TEST_F(GdiTest, SelectObjectReturnsThePreviousObjectOfTheSameKind) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP one = CreateCompatibleBitmap(dc, 2, 2);
    HBITMAP two = CreateCompatibleBitmap(dc, 3, 3);
    HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));

    HGDIOBJ original = SelectObject(dc, one);
    EXPECT_EQ(SelectObject(dc, two), one);
    // The first brush selected brings back the default, which is the white stock brush and not
    // null.
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    // Shows two things: the brush did not push the bitmap out, and selecting the current bitmap
    // again is allowed.
    EXPECT_EQ(SelectObject(dc, two), two);
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), brush);
    EXPECT_EQ(SelectObject(dc, original), two);

    DeleteObject(one);
    DeleteObject(two);
    DeleteObject(brush);
    DeleteDC(dc);
}

TEST_F(GdiTest, BitmapIsSelectedIntoOneContextAtATime) {
    Picture holder(2, 2);
    HDC other = CreateCompatibleDC(nullptr);
    // The picture already has its bitmap selected in its own context, so a second context is
    // refused with null.
    EXPECT_EQ(SelectObject(other, holder.bitmap()), nullptr);
    DCPixels pixels;
    ASSERT_TRUE(GetDCPixels(other, &pixels));
    // After the refusal the context still holds its default bitmap, one pixel wide.
    EXPECT_EQ(pixels.width, 1);
    DeleteDC(other);
}

TEST_F(GdiTest, BrushCanBeSelectedIntoSeveralContexts) {
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
    EXPECT_NE(SelectObject(first, brush), nullptr);
    EXPECT_NE(SelectObject(second, brush), nullptr);
    // Deleting succeeds although two contexts hold the brush; each of them can still be deleted
    // afterwards.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_TRUE(DeleteDC(second));
}

TEST_F(GdiTest, SelectObjectRefusesWhatIsNotALiveBitmapOrBrush) {
    Picture picture(2, 2);
    HDC dead = CreateCompatibleDC(nullptr);
    DeleteDC(dead);
    HBRUSH deadBrush = CreateSolidBrush(RGB(5, 5, 5));
    DeleteObject(deadBrush);
    int notAHandle = 0;
    // Besides null and two deleted objects the list has a live context, which is a handle of the
    // wrong kind, the address of a local variable and a small integer. The last two must be
    // recognised as no handles without reading what they point to.
    const HGDIOBJ refused[] = {nullptr,     dead,
                               deadBrush,   picture.dc(),
                               &notAHandle, reinterpret_cast<HGDIOBJ>(std::uintptr_t{6})};
    for (HGDIOBJ object : refused)
        EXPECT_EQ(SelectObject(picture.dc(), object), nullptr) << object;
    // The object is good here, so the refusal comes from the deleted context.
    EXPECT_EQ(SelectObject(dead, GetStockObject(BLACK_BRUSH)), nullptr);

    DCPixels pixels;
    ASSERT_TRUE(GetDCPixels(picture.dc(), &pixels));
    // The picture's own bitmap is still selected: a refused call must not let go of the old object
    // first.
    EXPECT_EQ(pixels.width, 2);
}

TEST_F(GdiTest, DeletionRefusesStockObjectsContextsAndDeadHandles) {
    // Relies on the stock brushes having consecutive indexes from WHITE_BRUSH to NULL_BRUSH; the
    // two checks after the loop try the neighbours on either side.
    for (int index = WHITE_BRUSH; index <= NULL_BRUSH; ++index) {
        ASSERT_NE(GetStockObject(index), nullptr);
        EXPECT_FALSE(DeleteObject(GetStockObject(index))) << "stock object " << index;
        EXPECT_NE(GetStockObject(index), nullptr);
    }
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetStockObject(NULL_BRUSH + 1), nullptr);

    HDC dc = CreateCompatibleDC(nullptr);
    // Contexts and drawing objects have separate delete functions, and each refuses the other's
    // handles.
    EXPECT_FALSE(DeleteObject(dc));
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(brush)));
    // Succeeds only because the wrong call before it left the brush alive.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_FALSE(DeleteDC(nullptr));
}

// The owner may delete a bitmap before the context lets go of it: the context
// keeps drawing into it, the handle is dead, and the memory goes with the context.
TEST_F(GdiTest, BitmapDeletedWhileSelectedLivesUntilTheContextLetsGo) {
    // Counts are compared with this start value, so objects that already exist do not matter.
    const DWORD before = GetGdiObjectCount();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    HGDIOBJ original = SelectObject(dc, bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));
    // For a live bitmap the same call with a null buffer returns the size of BITMAP, so 0 means
    // that the handle is dead.
    EXPECT_EQ(GetObject(bitmap, sizeof(BITMAP), nullptr), 0);

    const RECT all{0, 0, 4, 4};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255));
    // The context and the bitmap, which still counts although its handle was deleted.
    EXPECT_EQ(GetGdiObjectCount(), before + 2);

    // Selecting the default again is what finally frees the bitmap, so one object fewer remains.
    SelectObject(dc, original);
    EXPECT_EQ(GetGdiObjectCount(), before + 1);
    HDC other = CreateCompatibleDC(nullptr);
    // The freed bitmap cannot be reached through its old handle, even from a fresh context.
    EXPECT_EQ(SelectObject(other, bitmap), nullptr);
    DeleteDC(other);
    DeleteDC(dc);
}

TEST_F(GdiTest, DeletingAContextLetsGoOfWhatItHolds) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    SelectObject(dc, bitmap);
    SelectObject(dc, brush);
    EXPECT_TRUE(DeleteDC(dc));

    // Both are free to be used and deleted again.
    Picture picture(2, 2);
    HDC next = CreateCompatibleDC(nullptr);
    // Would be null if the deleted context still held the bitmap, since only one context may have
    // it.
    EXPECT_NE(SelectObject(next, bitmap), nullptr);
    const RECT all{0, 0, 2, 2};
    EXPECT_NE(FillRect(next, &all, brush), 0);
    EXPECT_EQ(GetPixel(next, 1, 1), RGB(4, 5, 6));
    DeleteDC(next);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteObject(brush));
}

TEST_F(GdiTest, DeletingAContextFreesWhatWasDeletedWhileSelected) {
    const DWORD before = GetGdiObjectCount();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    SelectObject(dc, bitmap);
    SelectObject(dc, brush);
    DeleteObject(bitmap);
    DeleteObject(brush);
    // Context, bitmap and brush: the two deletions have only been put off.
    EXPECT_EQ(GetGdiObjectCount(), before + 3);
    DeleteDC(dc);
    // Deleting the context completes them, so nothing is left over.
    EXPECT_EQ(GetGdiObjectCount(), before);
}

TEST_F(GdiTest, DibSectionGivesItsMemoryAndSize) {
    const BITMAPINFO info = RgbBitmapInfo(7, 5);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bits, nullptr);
    // 7 * 5 = 35 pixels, all zero from the start.
    for (int i = 0; i < 35; ++i)
        EXPECT_EQ(static_cast<const std::uint32_t*>(bits)[i], 0u);
    const BITMAP size = SizeOf(bitmap);
    EXPECT_EQ(size.bmWidth, 7);
    EXPECT_EQ(size.bmHeight, 5);
    // Seven pixels of four bytes each.
    EXPECT_EQ(size.bmWidthBytes, 28);
    EXPECT_EQ(size.bmPlanes, 1);
    EXPECT_EQ(size.bmBitsPixel, 32);
    EXPECT_EQ(size.bmBits, bits);
    // With no buffer the call only reports how many bytes it would need.
    EXPECT_EQ(GetObject(bitmap, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
    BITMAP small{};
    // One byte too few is refused outright; nothing is cut off to fit.
    EXPECT_EQ(GetObject(bitmap, sizeof small - 1, &small), 0);
    // A brush has no BITMAP to describe, so the kind of object is checked as well as the handle.
    EXPECT_EQ(GetObject(GetStockObject(BLACK_BRUSH), sizeof small, &small), 0);
    DeleteObject(bitmap);
}

// A description that must be turned down, with the two other arguments that can cause it.
struct RefusedDib {
    const char* name;
    BITMAPINFOHEADER header;
    // Defaults to the accepted value, so a case that names only a header is refused because of
    // that header.
    UINT usage = DIB_RGB_COLORS;
    bool withSection = false;
};

// The defaults describe an acceptable picture, so each case can spoil one field and leave the
// others right.
BITMAPINFOHEADER Header(LONG width, LONG height, WORD planes = 1, WORD bitCount = 32,
                        DWORD compression = BI_RGB, DWORD size = sizeof(BITMAPINFOHEADER)) {
    return BITMAPINFOHEADER{size, width, height, planes, bitCount, compression, 0, 0, 0, 0, 0};
}

class RefusedDibTest : public GdiTestWithParam<RefusedDib> {};

TEST_P(RefusedDibTest, GivesNoBitmapAndNoMemory) {
    const RefusedDib& c = GetParam();
    BITMAPINFO info{};
    info.bmiHeader = c.header;
    // Serves twice: its address is a start value for bits that is not null, and it stands in as a
    // section handle.
    int section = 0;
    void* bits = &section;
    EXPECT_EQ(
        CreateDIBSection(nullptr, &info, c.usage, &bits, c.withSection ? &section : nullptr, 0),
        nullptr);
    // The pointer was set beforehand, so null here proves that the failed call cleared it; a
    // caller never keeps a stale address.
    EXPECT_EQ(bits, nullptr);
    // A picture made for overwriting takes the same descriptions.
    if (!c.withSection) {
        // Set again because the first call has cleared it. The call for overwriting takes no
        // section, so that one case is left out.
        bits = &section;
        EXPECT_EQ(CreateDIBSectionForOverwrite(nullptr, &info, c.usage, &bits), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
}

// LowestHeight matters because a negative height means top-down and INT_MIN has no positive
// counterpart in an int. BeyondSignedOffsets needs 4 * INT_MAX * INT_MAX bytes, just below 2 to
// the power of 64: it fits an unsigned 64-bit size but not a signed one, so a check for wrapping
// alone would let it pass.
INSTANTIATE_TEST_SUITE_P(
    Headers, RefusedDibTest,
    testing::Values(
        RefusedDib{"TwentyFourBits", Header(4, 4, 1, 24)}, RefusedDib{"TwoPlanes", Header(4, 4, 2)},
        RefusedDib{"Bitfields", Header(4, 4, 1, 32, 3)},
        RefusedDib{"ShortHeader", Header(4, 4, 1, 32, BI_RGB, 12)},
        RefusedDib{"ZeroWidth", Header(0, 4)}, RefusedDib{"NegativeWidth", Header(-4, 4)},
        RefusedDib{"ZeroHeight", Header(4, 0)}, RefusedDib{"LowestHeight", Header(4, INT_MIN)},
        RefusedDib{"UnknownUsage", Header(4, 4), 2},
        RefusedDib{"FileSection", Header(4, 4), DIB_RGB_COLORS, true},
        // More memory than a process can address.
        RefusedDib{"TooLarge", Header(INT_MAX, 1 << 16)},
        RefusedDib{"BeyondSignedOffsets", Header(INT_MAX, INT_MAX)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiTest, DibSectionRefusesAMissingHeader) {
    // Points at itself merely to start as something other than null.
    void* bits = &bits;
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    const BITMAPINFO info = RgbBitmapInfo(2, 2);
    // Leaving out the place for the memory pointer is allowed, and the bitmap is still made.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    EXPECT_NE(bitmap, nullptr);
    DeleteObject(bitmap);
}

TEST_F(GdiTest, CompatibleBitmapSizes) {
    // A zero side does not fail but gives a 1 x 1 bitmap, whatever the other side is. Negative
    // sides are refused.
    HBITMAP empty = CreateCompatibleBitmap(nullptr, 0, 5);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SizeOf(empty).bmWidth, 1);
    EXPECT_EQ(SizeOf(empty).bmHeight, 1);
    // A compatible bitmap does not reveal its memory here, unlike a DIB section.
    EXPECT_EQ(SizeOf(empty).bmBits, nullptr);
    DeleteObject(empty);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, -1, 5), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 5, -1), nullptr);

    Picture picture(3, 2, PictureKind::Compatible);
    EXPECT_EQ(picture.Rows(3, 2, RGB(0, 0, 0)), "###\n###\n");
}

TEST_F(GdiTest, StretchModeDefaultsAndChanges) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
    // Returns the mode before the change; 0 is kept for failure, so it can never be a mode itself.
    EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(dc, 0), 0);
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE + 1), 0);
    // The previous mode is still COLORONCOLOR, which shows that the two refused values changed
    // nothing.
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), COLORONCOLOR);
    DeleteDC(dc);
    // The handle is dead from here on, and setting the mode or asking for pixels has to fail, with
    // or without a place for the result.
    EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), 0);
    EXPECT_FALSE(GetDCPixels(dc, nullptr));
    DCPixels pixels;
    EXPECT_FALSE(GetDCPixels(dc, &pixels));
}

} // namespace
