// The two pictures pixel by pixel: after a load, a colouring and a repaint of some
// pages, on one painting thread or many, and in memory that held other pictures before.
#include "map_fixture.h"

#include "map/paint_workers.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t kScrawl = 0x123456;

// Colours every third page's cell alike, cycling through five colours; pages in a shifted
// range take the next colour instead.
class Stripes : public CCellColouring {
public:
    static constexpr COLORREF kColours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x404040, 0x00FFFF};

    void ColourCells(DWORD first, const PageFlags*, DWORD count, COLORREF* colours) const override {
        for (DWORD i = 0; i < count; ++i)
            colours[i] = ColourOf(first + i);
    }
    COLORREF ColourOf(DWORD page) const {
        const bool shifted = page >= shiftedFirst && page < shiftedEnd;
        return kColours[(page / 3 + (shifted ? 1 : 0)) % 5];
    }
    // The colour as the screen shows it, 0xRRGGBB.
    unsigned ScreenColourOf(DWORD page) const {
        const COLORREF c = ColourOf(page);
        return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }

    DWORD shiftedFirst = 0;
    DWORD shiftedEnd = 0;
};

class MapPictures : public MapFixture {
protected:
    ~MapPictures() override { SetPaintWorkers(0); }

    // A digest of both pictures' pixels, overview first: equal digests are equal pictures.
    std::vector<std::size_t> Pictures() {
        std::vector<std::size_t> digests;
        for (CDC* dc : {map.GetOverviewDC(), map.GetDetailDC()}) {
            DCPixels picture;
            if (dc == nullptr || !GetDCPixels(dc->GetSafeHdc(), &picture))
                return {};
            const std::string_view bytes(reinterpret_cast<const char*>(picture.bits),
                                         picture.bytesPerRow * picture.height);
            digests.push_back(std::hash<std::string_view>{}(bytes));
        }
        return digests;
    }

    // Writes one colour over every pixel of both pictures, as if they held another process.
    void Scrawl() {
        for (CDC* dc : {map.GetOverviewDC(), map.GetDetailDC()}) {
            DCPixels picture;
            ASSERT_TRUE(GetDCPixels(dc->GetSafeHdc(), &picture));
            for (LONG y = 0; y < picture.height; ++y)
                std::fill_n(picture.Row(y), picture.width, kScrawl);
        }
    }

    // The first pixel of a picture that differs from the model.
    ::testing::AssertionResult IsModel(bool detail, long framedPage = -1) {
        CDC* dc = detail ? map.GetDetailDC() : map.GetOverviewDC();
        DCPixels picture;
        if (dc == nullptr || !GetDCPixels(dc->GetSafeHdc(), &picture))
            return ::testing::AssertionFailure() << "no picture";
        if (picture.width != kImageSide || picture.height != kImageSide)
            return ::testing::AssertionFailure() << picture.width << " x " << picture.height;
        std::vector<std::uint32_t> expected(kImageSide);
        const LONG frameTop = framedPage >= 0 ? 6 * (1023 - framedPage / 1024) : -100;
        for (LONG y = 0; y < kImageSide; ++y) {
            // The rows of one row of cells are alike but for a frame, so the model is asked
            // once for each.
            if (y % 6 <= 1 || y == kImageSide - 1 || (y >= frameTop && y <= frameTop + 7)) {
                for (LONG x = 0; x < kImageSide; ++x)
                    expected[x] = ModelPixel(detail, x, y, framedPage);
            }
            const std::uint32_t* row = picture.Row(y);
            if (std::memcmp(row, expected.data(), kImageSide * sizeof(std::uint32_t)) == 0)
                continue;
            for (LONG x = 0; x < kImageSide; ++x) {
                if (row[x] != expected[x]) {
                    std::ostringstream where;
                    where << (detail ? "detail" : "overview") << " (" << x << ", " << y << "): 0x"
                          << std::hex << row[x] << " instead of 0x" << expected[x];
                    return ::testing::AssertionFailure() << where.str();
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    void ModelColouring(const Stripes& stripes) {
        for (DWORD page = 0; page < kMapPages; ++page)
            cellColours[page] = stripes.ScreenColourOf(page);
    }
};

TEST_F(MapPictures, ManyWorkersPaintWhatOnePaints) {
    SetPaintWorkers(1);
    ASSERT_EQ(PaintWorkers(), 1u);
    Load();
    const std::vector<std::size_t> one = Pictures();
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(IsModel(false));
    EXPECT_TRUE(IsModel(true));
    for (unsigned workers : {2u, 5u, 16u, 0u}) {
        SCOPED_TRACE(workers);
        SetPaintWorkers(workers);
        // The memory the new pictures reuse holds other pixels: none of them may show.
        Scrawl();
        Load();
        EXPECT_TRUE(Pictures() == one);
    }
}

TEST_F(MapPictures, ColouringPaintsEveryPixelAlikeOnAnyNumberOfWorkers) {
    Stripes stripes;
    SetPaintWorkers(1);
    Load();
    map.SelectAddress(5 * 4096);
    map.SetColouring(&stripes);
    const std::vector<std::size_t> one = Pictures();
    ModelColouring(stripes);
    EXPECT_TRUE(IsModel(false));
    EXPECT_TRUE(IsModel(true, 5));

    SetPaintWorkers(7);
    map.SetColouring(nullptr);
    Scrawl();
    map.SetColouring(&stripes);
    EXPECT_TRUE(Pictures() == one);
}

struct RepaintCase {
    DWORD first;
    DWORD count;
    DWORD selected;
};

// One row or several; the frame inside the pages, in a row painted whole beside them, and
// on a neighbour of the first page.
const RepaintCase kRepaintCases[] = {
    {1024 * 300 + 17, 40, 1024 * 300 + 20},
    {1024 * 300 + 17, 1024 * 9 + 5, 1024 * 300 + 3},
    {1024 * 300 + 17, 1024 * 40, 1024 * 300 + 16},
    {0, 0x100000, 0x100000 - 1},
};

class MapRepaint : public MapPictures, public ::testing::WithParamInterface<RepaintCase> {};

TEST_P(MapRepaint, PaintsThePagesAsAWholePaintingWould) {
    const RepaintCase& c = GetParam();
    Stripes stripes;
    SetPaintWorkers(0);
    Load();
    map.SetColouring(&stripes);
    map.SelectAddress(c.selected * 4096);
    stripes.shiftedFirst = c.first;
    stripes.shiftedEnd = c.first + c.count;
    map.RepaintPages(c.first, c.count);
    ModelColouring(stripes);
    EXPECT_TRUE(IsModel(false));
    EXPECT_TRUE(IsModel(true, c.selected));
    // One thread repainting the same pages leaves the same pixels.
    const std::vector<std::size_t> many = Pictures();
    stripes.shiftedEnd = stripes.shiftedFirst;
    map.RepaintPages(c.first, c.count);
    SetPaintWorkers(1);
    stripes.shiftedEnd = c.first + c.count;
    map.RepaintPages(c.first, c.count);
    EXPECT_TRUE(Pictures() == many);
}

INSTANTIATE_TEST_SUITE_P(Ranges, MapRepaint, ::testing::ValuesIn(kRepaintCases));

} // namespace
