/*
 * Builds a process whose regions cover the whole address space and records the colour expected for
 * each page, then compares the control's painted pixels with that record. ShowsModel grabs the
 * window, turns each client pixel into a picture pixel and asks ModelPixel for its colour. A test
 * that recolours cells must update cellColours itself, since the model reads nothing from the
 * control.
 */
#include "map_fixture.h"

#include <QWidget>

#include <algorithm>
#include <sstream>

#include "ui_test_support.h"

namespace {

constexpr DWORD kPageBytes = 4096;

// Regions of 1 to 7 pages that cycle through free, reserved, committed and a state
// of none, so that neighbouring cells differ all over the map.
void AddPattern(FakeProcess& process, std::vector<unsigned>& colours) {
    const DWORD states[] = {MEM_FREE, MEM_RESERVE, MEM_COMMIT, 0};
    const unsigned screen[] = {kScreenGreen, kScreenBlue, kScreenRed, kScreenGray};
    colours.assign(kMapPages, kScreenGray);
    DWORD page = 0;
    for (unsigned i = 0; page < kMapPages; ++i) {
        // Clipped so the last region ends exactly at kMapPages. Lengths repeat every 7 regions and
        // states every 4, so a pairing recurs only after 28: region 5 has 6 pages from page 15,
        // reserved and so blue.
        const DWORD pages = std::min<DWORD>(i % 7 + 1, kMapPages - page);
        const unsigned kind = i % 4;
        process.regions.push_back({page * kPageBytes, page * kPageBytes, PAGE_READWRITE,
                                   pages * kPageBytes, states[kind], PAGE_READWRITE, MEM_PRIVATE});
        std::fill_n(colours.begin() + page, pages, screen[kind]);
        page += pages;
    }
}

} // namespace

MapFixture::MapFixture() {
    AddPattern(fake.Add(100), cellColours);
    // Refreshed after the process is added, so that Load finds it at index 0.
    table.Refresh();
    parent.Create(nullptr, "map test", 0, CRect(0, 0, 640, 440), nullptr, 0);
    map.Create("", WS_CHILD | WS_VISIBLE, CRect(20, 20, 20 + kClientWidth, 20 + kClientHeight),
               &parent, 1002);
    parent.ShowWindow(SW_SHOW);
}

MapFixture::~MapFixture() = default;

void MapFixture::Load() {
    ASSERT_EQ(map.LoadProcess(&table, 0), 0);
}

QImage MapFixture::Grab() {
    // What the window shows where the control lies.
    const QRect area = ui_test::WidgetOf(map)->geometry();
    return ui_test::WidgetOf(parent)->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

unsigned MapFixture::ModelPixel(bool detail, LONG x, LONG y, long framedPage) const {
    if (x < 0 || y < 0 || x >= kImageSide || y >= kImageSide) {
        return kScreenBlack;
    }
    if (detail && framedPage >= 0) {
        // Cells repeat every 6 pixels with page 0 at the lower left, so its frame covers x 0 to 6
        // and y 6138 to 6144, on lines shared with its neighbours.
        const LONG left = 6 * (framedPage % 1024);
        const LONG top = 6 * (1023 - framedPage / 1024);
        const bool inSquare = x >= left && x <= left + 6 && y >= top && y <= top + 6;
        if (inSquare && (x == left || x == left + 6 || y == top || y == top + 6)) {
            return kScreenYellow;
        }
    }
    const bool line =
        detail ? (x % 6 == 0 || y % 6 == 0) : (x == kImageSide - 1 || y == kImageSide - 1);
    if (line) {
        return kScreenGray;
    }
    // Neither x nor y exceeds 6143 here, as 6144 is a line in both pictures, so column and row
    // stay within 0 to 1023.
    const LONG column = x / 6;
    const LONG row = 1023 - y / 6;
    return cellColours[static_cast<std::size_t>(row) * 1024 + column];
}

::testing::AssertionResult MapFixture::ShowsModel(const ViewSource& source, long framedPage) {
    const QImage shown = Grab();
    if (shown.width() != kClientWidth || shown.height() != kClientHeight) {
        return ::testing::AssertionFailure()
               << "control is " << shown.width() << " x " << shown.height();
    }
    for (LONG j = 0; j < kClientHeight; ++j) {
        // Whole source pixels, sampled at the middle of each destination pixel.
        const LONG y =
            source.y + static_cast<LONG>((2LL * j + 1) * source.height / (2LL * kClientHeight));
        const auto* line = reinterpret_cast<const QRgb*>(shown.constScanLine(j));
        for (LONG i = 0; i < kClientWidth; ++i) {
            // The division comes before adding source.x, which may be negative, so it rounds down:
            // from -1536 with width 9217, client 99 gives -8, outside the picture, and 100 gives
            // 7.
            const LONG x =
                source.x + static_cast<LONG>((2LL * i + 1) * source.width / (2LL * kClientWidth));
            const unsigned expected = ModelPixel(source.detail, x, y, framedPage);
            const unsigned actual = line[i] & 0xFFFFFF;
            if (actual != expected) {
                std::ostringstream where;
                where << std::hex << "client (" << std::dec << i << ", " << j << ") image (" << x
                      << ", " << y << "): 0x" << std::hex << actual << " instead of 0x" << expected;
                return ::testing::AssertionFailure() << where.str();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

void MapFixture::CentreOnPage(DWORD page) {
    // Half a pixel further on, so the centre's truncation lands on the middle pixel.
    const double x = 6.0 * (page % 1024) + 3.5;
    // Rows count up from the bottom: page 0x80200, at row and column 512, gives x 3075.5 and y
    // 3069.5.
    const double y = 6.0 * (1023 - page / 1024) + 3.5;
    map.SetCenter(static_cast<float>(x / kImageSide), static_cast<float>(y / kImageSide));
}

POINT MapFixture::ClientToScreen(LONG x, LONG y) {
    POINT point{x, y};
    map.ClientToScreen(&point);
    return point;
}
