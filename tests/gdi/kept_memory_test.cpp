// Pictures made for overwriting: their memory is kept when they are deleted and serves the
// next picture of the same size; nothing else takes it, and at most two blocks stay.
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/pixel_memory.h"
#include "tests/gdi/picture.h"

namespace {

// The kept blocks are shared by the whole process, so each test starts and ends with none;
// otherwise the counts would depend on the order of the tests.
class KeptMemory : public GdiTest {
protected:
    void SetUp() override {
        GdiTest::SetUp();
        FreeKeptPictureMemory();
    }
    void TearDown() override {
        FreeKeptPictureMemory();
        GdiTest::TearDown();
    }

    // A width x height picture for overwriting, and its memory.
    HBITMAP Make(LONG width, LONG height, std::uint32_t** bits) {
        // The caller owns the bitmap and has to delete it. The memory pointer is good for access
        // only while the bitmap lives.
        const BITMAPINFO info = RgbBitmapInfo(width, height);
        void* memory = nullptr;
        HBITMAP bitmap = CreateDIBSectionForOverwrite(nullptr, &info, DIB_RGB_COLORS, &memory);
        EXPECT_NE(bitmap, nullptr);
        *bits = static_cast<std::uint32_t*>(memory);
        return bitmap;
    }
};

TEST_F(KeptMemory, NextPictureOfTheSizeGetsTheMemoryWithItsPixels) {
    std::uint32_t* first = nullptr;
    HBITMAP bitmap = Make(64, 48, &first);
    // The first and last pixel are marked, so a block that is cleared or only partly preserved is
    // noticed.
    first[0] = 0x123456;
    first[64 * 48 - 1] = 0x654321;
    DeleteObject(bitmap);
    EXPECT_EQ(gdi_detail::KeptPixelBlocks(), 1u);

    std::uint32_t* second = nullptr;
    bitmap = Make(64, 48, &second);
    EXPECT_EQ(second, first);
    // Old pixels show through, so whoever creates such a picture must write each pixel before
    // reading it.
    EXPECT_EQ(second[0], 0x123456u);
    EXPECT_EQ(second[64 * 48 - 1], 0x654321u);
    // A block in use is not counted; deleting the picture puts it back.
    EXPECT_EQ(gdi_detail::KeptPixelBlocks(), 0u);
    DeleteObject(bitmap);
}

TEST_F(KeptMemory, OrdinaryPicturesNeitherTakeNorLeaveKeptMemory) {
    std::uint32_t* kept = nullptr;
    // After this the pointer serves only as an address to compare with.
    DeleteObject(Make(32, 32, &kept));
    const BITMAPINFO info = RgbBitmapInfo(32, 32);
    void* bits = nullptr;
    HBITMAP plain = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(bits, kept);
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    // All 1024 pixels are zero: an ordinary picture promises cleared memory, which a reused block
    // could not give.
    EXPECT_EQ(std::vector<std::uint32_t>(pixels, pixels + 32 * 32),
              std::vector<std::uint32_t>(32 * 32, 0u));
    DeleteObject(plain);
    EXPECT_EQ(gdi_detail::KeptPixelBlocks(), 1u);
}

TEST_F(KeptMemory, AtMostTwoBlocksStayTheNewest) {
    std::uint32_t* bits[3];
    HBITMAP bitmaps[3];
    // All three are alive together, so they must have three different blocks.
    for (int i = 0; i < 3; ++i)
        bitmaps[i] = Make(16, 16, &bits[i]);
    for (HBITMAP bitmap : bitmaps)
        DeleteObject(bitmap);
    EXPECT_EQ(gdi_detail::KeptPixelBlocks(), 2u);
    std::uint32_t* again[2];
    for (int i = 0; i < 2; ++i)
        bitmaps[i] = Make(16, 16, &again[i]);
    // Block 0 was dropped when the third arrived. Of the two left, the older is handed out first.
    EXPECT_EQ(again[0], bits[1]);
    EXPECT_EQ(again[1], bits[2]);
    DeleteObject(bitmaps[0]);
    DeleteObject(bitmaps[1]);
}

TEST_F(KeptMemory, AnotherSizeFreesWhatIsKeptFirst) {
    std::uint32_t* bits = nullptr;
    DeleteObject(Make(16, 16, &bits));
    // One row more is enough to make the kept block unfit, and it is freed rather than left beside
    // the new one.
    HBITMAP other = Make(16, 17, &bits);
    EXPECT_EQ(gdi_detail::KeptPixelBlocks(), 0u);
    DeleteObject(other);
    EXPECT_EQ(gdi_detail::KeptPixelBlocks(), 1u);
    FreeKeptPictureMemory();
    EXPECT_EQ(gdi_detail::KeptPixelBlocks(), 0u);
}

TEST_F(KeptMemory, PictureDeletedWhileSelectedIsKeptWhenTheContextLetsGo) {
    std::uint32_t* bits = nullptr;
    HBITMAP bitmap = Make(8, 8, &bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DeleteObject(bitmap);
    // The context still draws into the memory, so handing it to another picture now would let two
    // share it.
    EXPECT_EQ(gdi_detail::KeptPixelBlocks(), 0u);
    SelectObject(dc, old);
    EXPECT_EQ(gdi_detail::KeptPixelBlocks(), 1u);
    DeleteDC(dc);
}

} // namespace
