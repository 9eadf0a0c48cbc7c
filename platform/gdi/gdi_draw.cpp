// Filling, framing and copying pixels.
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/object_table.h"

using gdi_detail::BrushState;
using gdi_detail::DcState;
using gdi_detail::ObjectTable;
using gdi_detail::Surface;

namespace {

// Coordinates are widened so that sums of extreme int arguments cannot overflow.
using Coord = std::int64_t;

void FillSurface(const Surface& surface, Coord left, Coord top, Coord right, Coord bottom,
                 std::uint32_t pixel) {
    left = std::max<Coord>(left, 0);
    top = std::max<Coord>(top, 0);
    right = std::min<Coord>(right, surface.width);
    bottom = std::min<Coord>(bottom, surface.height);
    if (left >= right || top >= bottom)
        return;
    if (left == 0 && right == surface.width) {
        // Whole rows lie next to each other in memory, in either row order.
        std::uint32_t* first = surface.step > 0 ? surface.Row(top) : surface.Row(bottom - 1);
        std::fill_n(first, (bottom - top) * surface.width, pixel);
        return;
    }
    for (Coord y = top; y < bottom; ++y)
        std::fill_n(surface.Row(y) + left, right - left, pixel);
}

// The drawing target and brush of a fill, or false when either handle is dead.
bool FillTarget(HDC dc, const RECT* rect, HBRUSH brush, const Surface** surface,
                const BrushState** brushState) {
    ObjectTable& table = ObjectTable::Instance();
    const DcState* state = table.Get<DcState>(dc);
    *brushState = table.Get<BrushState>(brush);
    if (state == nullptr || *brushState == nullptr || rect == nullptr)
        return false;
    *surface = &state->surface;
    return true;
}

// One axis of a block copy: the range [first, last) of destination offsets
// that land inside the destination and read inside the source.
struct Span {
    Coord first;
    Coord last;
};

Span CopySpan(Coord dst, Coord src, Coord length, Coord dstSize, Coord srcSize) {
    const Coord first = std::max({Coord{0}, -dst, -src});
    const Coord last = std::min({length, dstSize - dst, srcSize - src});
    return Span{first, std::max(first, last)};
}

// The source coordinate that destination offset i reads when length source
// pixels are spread over size destination pixels: the source pixel under the
// centre of destination pixel i.
Coord SourceOf(Coord i, Coord size, Coord srcLength) {
    return static_cast<Coord>(
        (static_cast<std::uint64_t>(2 * i + 1) * static_cast<std::uint64_t>(srcLength)) /
        (2 * static_cast<std::uint64_t>(size)));
}

// The destination offsets in [0, size) that land inside the destination
// (dst + i in [0, dstSize)) and whose source lies inside the source picture.
// SourceOf rises with i, so those offsets form one range.
Span StretchSpan(Coord dst, Coord size, Coord src, Coord srcLength, Coord dstSize, Coord srcSize) {
    Coord first = std::max<Coord>(0, -dst);
    Coord last = std::min<Coord>(size, dstSize - dst);
    // Binary searches keep this independent of how far the rectangle reaches out.
    Coord low = first, high = std::max(first, last);
    while (low < high) {
        const Coord mid = low + (high - low) / 2;
        if (src + SourceOf(mid, size, srcLength) >= 0)
            high = mid;
        else
            low = mid + 1;
    }
    first = low;
    low = first;
    high = std::max(first, last);
    while (low < high) {
        const Coord mid = low + (high - low) / 2;
        if (src + SourceOf(mid, size, srcLength) < srcSize)
            low = mid + 1;
        else
            high = mid;
    }
    return Span{first, std::max(first, low)};
}

} // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    const Surface* surface;
    const BrushState* brushState;
    if (!FillTarget(dc, rect, brush, &surface, &brushState))
        return 0;
    if (brushState->hollow)
        return 1;
    if (SurfaceSink* sink = SinkOf(dc)) {
        if (rect->left < rect->right && rect->top < rect->bottom)
            sink->Fill(*rect, brushState->pixel);
        return 1;
    }
    FillSurface(*surface, rect->left, rect->top, rect->right, rect->bottom, brushState->pixel);
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    const Surface* surface;
    const BrushState* brushState;
    if (!FillTarget(dc, rect, brush, &surface, &brushState))
        return 0;
    const Coord left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
    if (brushState->hollow || left >= right || top >= bottom)
        return 1;
    const std::uint32_t pixel = brushState->pixel;
    if (SurfaceSink* sink = SinkOf(dc)) {
        for (const RECT& edge : {RECT{rect->left, rect->top, rect->right, rect->top + 1},
                                 RECT{rect->left, rect->bottom - 1, rect->right, rect->bottom},
                                 RECT{rect->left, rect->top, rect->left + 1, rect->bottom},
                                 RECT{rect->right - 1, rect->top, rect->right, rect->bottom}})
            sink->Fill(edge, pixel);
        return 1;
    }
    FillSurface(*surface, left, top, right, top + 1, pixel);
    FillSurface(*surface, left, bottom - 1, right, bottom, pixel);
    FillSurface(*surface, left, top, left + 1, bottom, pixel);
    FillSurface(*surface, right - 1, top, right, bottom, pixel);
    return 1;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    ObjectTable& table = ObjectTable::Instance();
    const DcState* to = table.Get<DcState>(dst);
    const DcState* from = table.Get<DcState>(src);
    if (to == nullptr || from == nullptr || rop != SRCCOPY)
        return FALSE;
    if (width <= 0 || height <= 0)
        return TRUE;
    if (from->sink != nullptr)
        return FALSE; // a sink is drawn on, never read
    if (to->sink != nullptr) {
        // The sink clips to its own surface; only the source is clipped here.
        DCPixels pixels;
        GetDCPixels(src, &pixels);
        const Coord left = std::max<Coord>(srcX, 0);
        const Coord top = std::max<Coord>(srcY, 0);
        const Coord right = std::min<Coord>(Coord{srcX} + width, pixels.width);
        const Coord bottom = std::min<Coord>(Coord{srcY} + height, pixels.height);
        if (left < right && top < bottom)
            to->sink->Blit(static_cast<int>(x + (left - srcX)), static_cast<int>(y + (top - srcY)),
                           pixels, static_cast<int>(left), static_cast<int>(top),
                           static_cast<int>(right - left), static_cast<int>(bottom - top));
        return TRUE;
    }
    const Surface& out = to->surface;
    const Surface& in = from->surface;
    const Span columns = CopySpan(x, srcX, width, out.width, in.width);
    const Span rows = CopySpan(y, srcY, height, out.height, in.height);
    if (columns.first == columns.last || rows.first == rows.last)
        return TRUE;

    const std::size_t bytes = (columns.last - columns.first) * sizeof(std::uint32_t);
    auto copyRow = [&](Coord j) {
        std::memmove(out.Row(y + j) + (x + columns.first),
                     in.Row(srcY + j) + (srcX + columns.first), bytes);
    };
    // Within one picture, a copy downwards starts at the bottom so that no row
    // is overwritten before it is read.
    if (to->bitmap == from->bitmap && y > srcY) {
        for (Coord j = rows.last - 1; j >= rows.first; --j)
            copyRow(j);
    } else {
        for (Coord j = rows.first; j < rows.last; ++j)
            copyRow(j);
    }
    return TRUE;
}

int SetStretchBltMode(HDC dc, int mode) {
    DcState* state = ObjectTable::Instance().Get<DcState>(dc);
    if (state == nullptr || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    const int previous = state->stretchMode;
    state->stretchMode = mode;
    return previous;
}

int GetStretchBltMode(HDC dc) {
    const DcState* state = ObjectTable::Instance().Get<DcState>(dc);
    return state == nullptr ? 0 : state->stretchMode;
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, DWORD rop) {
    ObjectTable& table = ObjectTable::Instance();
    const DcState* to = table.Get<DcState>(dst);
    const DcState* from = table.Get<DcState>(src);
    // Stretching onto a sink is not offered: callers stretch into a bitmap and blit it.
    if (to == nullptr || from == nullptr || rop != SRCCOPY || to->sink != nullptr ||
        from->sink != nullptr)
        return FALSE;
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return TRUE;
    const Surface& out = to->surface;
    Surface in = from->surface;
    const Span columns = StretchSpan(x, width, srcX, srcWidth, out.width, in.width);
    const Span rows = StretchSpan(y, height, srcY, srcHeight, out.height, in.height);
    if (columns.first == columns.last || rows.first == rows.last)
        return TRUE;

    // Source column of each drawn destination column, worked out once.
    const Coord count = columns.last - columns.first;
    std::vector<std::uint32_t> sourceColumns(count);
    for (Coord k = 0; k < count; ++k)
        sourceColumns[k] =
            static_cast<std::uint32_t>(srcX + SourceOf(columns.first + k, width, srcWidth));

    Coord rowOrigin = 0;
    std::vector<std::uint32_t> snapshot;
    if (to->bitmap == from->bitmap) {
        // Source and destination share a picture: read from a copy of the rows
        // and columns the copy takes, so that no pixel is read after it was written.
        const std::uint32_t firstColumn = sourceColumns.front();
        const Coord snapshotWidth = sourceColumns.back() - firstColumn + 1;
        const Coord firstRow = srcY + SourceOf(rows.first, height, srcHeight);
        const Coord lastRow = srcY + SourceOf(rows.last - 1, height, srcHeight);
        snapshot.resize(snapshotWidth * (lastRow - firstRow + 1));
        for (Coord r = firstRow; r <= lastRow; ++r)
            std::memcpy(&snapshot[(r - firstRow) * snapshotWidth], in.Row(r) + firstColumn,
                        snapshotWidth * sizeof(std::uint32_t));
        for (std::uint32_t& column : sourceColumns)
            column -= firstColumn;
        in = Surface{snapshot.data(), snapshotWidth, static_cast<LONG>(snapshotWidth),
                     static_cast<LONG>(lastRow - firstRow + 1)};
        rowOrigin = firstRow;
    }

    const bool contiguous =
        static_cast<Coord>(sourceColumns.back() - sourceColumns.front()) == count - 1;
    const std::uint32_t* columnTable = sourceColumns.data();
    const std::uint32_t* previousRow = nullptr;
    Coord previousSource = -1;
    for (Coord j = rows.first; j < rows.last; ++j) {
        const Coord source = srcY + SourceOf(j, height, srcHeight) - rowOrigin;
        std::uint32_t* target = out.Row(y + j) + (x + columns.first);
        if (source == previousSource) {
            // An enlarged row repeats the row above it.
            std::memcpy(target, previousRow, count * sizeof(std::uint32_t));
        } else if (contiguous) {
            std::memcpy(target, in.Row(source) + columnTable[0], count * sizeof(std::uint32_t));
        } else {
            const std::uint32_t* line = in.Row(source);
            for (Coord k = 0; k < count; ++k)
                target[k] = line[columnTable[k]];
        }
        previousRow = target;
        previousSource = source;
    }
    return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    const DcState* state = ObjectTable::Instance().Get<DcState>(dc);
    if (state == nullptr || x < 0 || y < 0 || x >= state->surface.width ||
        y >= state->surface.height)
        return CLR_INVALID;
    return gdi_detail::ToColor(state->surface.Row(y)[x]);
}
