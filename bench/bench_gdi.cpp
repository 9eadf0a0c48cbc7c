// Floors of the map's drawing: filling its two pictures and copying one client area.
#include <benchmark/benchmark.h>

#include "map/paint_workers.h"
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr LONG kPictureSide = 6145;
constexpr int kClientWidth = 600;
constexpr int kClientHeight = 400;

// Allocates two pictures of the map's size, fills each with one colour and
// deletes them again, as a load does before it paints any cell.
void BM_FillPictures(benchmark::State& state) {
    const BITMAPINFO info = RgbBitmapInfo(kPictureSide, kPictureSide);
    HDC dcs[2] = {CreateCompatibleDC(nullptr), CreateCompatibleDC(nullptr)};
    HBRUSH gray = CreateSolidBrush(RGB(64, 64, 64));
    const RECT all{0, 0, kPictureSide, kPictureSide};
    for (auto _ : state) {
        for (HDC dc : dcs) {
            HBITMAP picture = CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
            if (picture == nullptr) {
                state.SkipWithError("no memory for the picture");
                break;
            }
            HGDIOBJ old = SelectObject(dc, picture);
            FillRect(dc, &all, gray);
            benchmark::DoNotOptimize(GetPixel(dc, kPictureSide - 1, kPictureSide - 1));
            SelectObject(dc, old);
            DeleteObject(picture);
        }
    }
    state.SetBytesProcessed(state.iterations() * 2 * kPictureSide * kPictureSide * 4);
    DeleteObject(gray);
    DeleteDC(dcs[0]);
    DeleteDC(dcs[1]);
}
BENCHMARK(BM_FillPictures)->Unit(benchmark::kMillisecond);

// Makes two pictures of the map's size and fills them with one colour, as a load's
// painting writes them: in bands of rows on the painting workers. False when the memory
// cannot be had.
bool FillKeptPictures(HDC (&dcs)[2]) {
    const BITMAPINFO info = RgbBitmapInfo(kPictureSide, kPictureSide);
    constexpr LONG kBandRows = 48;
    constexpr std::size_t kBands = (kPictureSide + kBandRows - 1) / kBandRows;
    constexpr std::uint32_t kGrayPixel = 0x404040;
    HBITMAP pictures[2];
    std::uint32_t* bits[2];
    HGDIOBJ old[2];
    for (int i = 0; i < 2; ++i) {
        void* memory = nullptr;
        pictures[i] = CreateDIBSectionForOverwrite(dcs[i], &info, DIB_RGB_COLORS, &memory);
        bits[i] = static_cast<std::uint32_t*>(memory);
        old[i] = SelectObject(dcs[i], pictures[i]);
    }
    const bool made = pictures[0] != nullptr && pictures[1] != nullptr;
    if (made) {
        // One row in the colour, copied into every other: the widest stores there are.
        std::vector<std::uint32_t> row(kPictureSide, kGrayPixel);
        RunPaintBands(kBands, [&](std::size_t band) {
            const LONG end =
                std::min<LONG>((static_cast<LONG>(band) + 1) * kBandRows, kPictureSide);
            for (std::uint32_t* picture : bits) {
                for (LONG y = static_cast<LONG>(band) * kBandRows; y < end; ++y)
                    std::memcpy(picture + static_cast<std::size_t>(y) * kPictureSide, row.data(),
                                kPictureSide * sizeof(std::uint32_t));
            }
        });
        benchmark::DoNotOptimize(GetPixel(dcs[1], kPictureSide - 1, kPictureSide - 1));
    }
    for (int i = 0; i < 2; ++i) {
        SelectObject(dcs[i], old[i]);
        DeleteObject(pictures[i]);
    }
    return made;
}

// The floor of a load whose pictures reuse the memory of the pictures before: filling
// two pictures already faulted in, on all cores.
void BM_FillPicturesReused(benchmark::State& state) {
    HDC dcs[2] = {CreateCompatibleDC(nullptr), CreateCompatibleDC(nullptr)};
    // The first pictures fault their memory in and leave it kept.
    if (!FillKeptPictures(dcs))
        state.SkipWithError("no memory for the pictures");
    for (auto _ : state) {
        if (!FillKeptPictures(dcs)) {
            state.SkipWithError("no memory for the pictures");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * 2 * kPictureSide * kPictureSide * 4);
    state.counters["workers"] = PaintWorkers();
    FreeKeptPictureMemory();
    DeleteDC(dcs[0]);
    DeleteDC(dcs[1]);
}
BENCHMARK(BM_FillPicturesReused)->Unit(benchmark::kMillisecond)->UseRealTime();

// Copies one client-sized buffer 1:1, as a paint copies its back buffer.
void BM_CopyClient(benchmark::State& state) {
    HDC src = CreateCompatibleDC(nullptr);
    HDC dst = CreateCompatibleDC(nullptr);
    HBITMAP srcBitmap = CreateCompatibleBitmap(src, kClientWidth, kClientHeight);
    HBITMAP dstBitmap = CreateCompatibleBitmap(dst, kClientWidth, kClientHeight);
    HGDIOBJ srcOld = SelectObject(src, srcBitmap);
    HGDIOBJ dstOld = SelectObject(dst, dstBitmap);
    const RECT all{0, 0, kClientWidth, kClientHeight};
    FillRect(src, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    for (auto _ : state) {
        BitBlt(dst, 0, 0, kClientWidth, kClientHeight, src, 0, 0, SRCCOPY);
        benchmark::DoNotOptimize(GetPixel(dst, kClientWidth - 1, kClientHeight - 1));
    }
    state.SetBytesProcessed(state.iterations() * kClientWidth * kClientHeight * 4);
    SelectObject(src, srcOld);
    SelectObject(dst, dstOld);
    DeleteObject(srcBitmap);
    DeleteObject(dstBitmap);
    DeleteDC(src);
    DeleteDC(dst);
}
BENCHMARK(BM_CopyClient)->Unit(benchmark::kMicrosecond);

} // namespace
