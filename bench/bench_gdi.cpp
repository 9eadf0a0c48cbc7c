// Floors of the map's drawing: filling its two pictures and copying one client area.
#include <benchmark/benchmark.h>

#include "platform/gdi/gdi.h"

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
