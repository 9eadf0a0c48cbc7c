// Cells into pixel memory: bands of grid rows on the painting workers, each row's colours
// computed once for every picture, and runs of one colour written as whole spans.
#include "map/cell_painting.h"

#include "map/paint_workers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Grid rows per band: small enough that every worker gets several bands of a map, large
// enough that a band's start costs nothing next to its pixels.
constexpr DWORD kRowsPerBand = 8;
// Prepared rows each painting thread keeps: a map has a handful of colours.
constexpr std::size_t kPatternsKept = 8;

using Pixel = std::uint32_t;
using Coord = std::int64_t;

// A DIB's pixels in memory are 0x00RRGGBB.
constexpr Pixel MemoryPixel(COLORREF colour) {
    return (static_cast<Pixel>(GetRValue(colour)) << 16) |
           (static_cast<Pixel>(GetGValue(colour)) << 8) | GetBValue(colour);
}

// Cells of one colour with the background in each cell's gap before it: a run of cells is
// copied out of it a stretch at a time, from the gap before the run's first cell on. A
// whole number of pitches, so that every stretch starts where a cell's gap does.
constexpr Coord kPatternPitches = 128;

struct Pattern {
    Pixel cell = 0;
    Pixel background = 0;
    Coord pitch = 0;
    Coord gap = 0;
    std::vector<Pixel> pixels;
};

const Pattern& PatternFor(Pixel cell, Pixel background, Coord pitch, Coord gap) {
    // Each thread keeps its own, so no thread waits for another's.
    thread_local std::vector<Pattern> kept;
    for (const Pattern& pattern : kept) {
        if (pattern.cell == cell && pattern.background == background && pattern.pitch == pitch &&
            pattern.gap == gap)
            return pattern;
    }
    if (kept.size() >= kPatternsKept)
        kept.erase(kept.begin());
    Pattern& pattern = kept.emplace_back(Pattern{cell, background, pitch, gap, {}});
    pattern.pixels.resize(static_cast<std::size_t>(pitch * kPatternPitches));
    for (Coord x = 0; x < pitch * kPatternPitches; ++x)
        pattern.pixels[static_cast<std::size_t>(x)] = x % pitch < gap ? background : cell;
    return pattern;
}

// Copies the pattern over [from, to) of a row; from lies on the start of a pitch.
void CopyPattern(const Pattern& pattern, Pixel* line, Coord from, Coord to) {
    const Coord stretch = static_cast<Coord>(pattern.pixels.size());
    for (Coord x = from; x < to; x += stretch)
        std::memcpy(line + x, pattern.pixels.data(),
                    static_cast<std::size_t>(std::min(stretch, to - x)) * sizeof(Pixel));
}

// The picture rows [top, end) of one grid row's cells, clipped to the picture.
struct RowSpan {
    Coord top;
    Coord end;
};

Coord PitchTop(const CellLayout& layout, DWORD row) {
    return static_cast<Coord>(layout.cellHeight + layout.gap) * (layout.rows - 1 - row);
}

RowSpan CellRows(const CellPicture& picture, DWORD row) {
    const CellLayout& layout = picture.layout;
    const Coord top = PitchTop(layout, row) + (layout.blocks ? 0 : layout.gap);
    const Coord end = top + (layout.blocks ? layout.cellHeight + layout.gap : layout.cellHeight);
    return RowSpan{std::max<Coord>(top, 0), std::min<Coord>(end, picture.pixels.height)};
}

Pixel* RowPixels(const CellPicture& picture, Coord y) {
    return picture.pixels.Row(static_cast<LONG>(y));
}

void Fill(Pixel* line, Coord from, Coord to, Pixel pixel) {
    if (from < to)
        std::fill(line + from, line + to, pixel);
}

// Calls paint(first, end, colour) for each run of equal colours among count cells.
template <class Paint> void ForEachRun(const COLORREF* colours, DWORD count, Paint paint) {
    for (DWORD c = 0; c < count;) {
        DWORD end = c + 1;
        while (end < count && colours[end] == colours[c])
            ++end;
        paint(c, end, colours[c]);
        c = end;
    }
}

// Every pixel of one grid row's pitch: its gap rows, its cells and the edge right of them.
void PaintWholeRow(const CellPicture& picture, DWORD row, const COLORREF* colours,
                   Pixel background) {
    const CellLayout& layout = picture.layout;
    const Coord width = picture.pixels.width;
    const Coord pitch = layout.cellWidth + layout.gap;
    if (!layout.blocks) {
        const Coord top = PitchTop(layout, row);
        const Pattern& gray = PatternFor(background, background, pitch, layout.gap);
        for (Coord y = std::max<Coord>(top, 0);
             y < std::min<Coord>(top + layout.gap, picture.pixels.height); ++y)
            CopyPattern(gray, RowPixels(picture, y), 0, width);
    }
    const RowSpan rows = CellRows(picture, row);
    if (rows.top >= rows.end)
        return;
    // The first row is made of runs; the rest of the cells' rows are copies of it.
    Pixel* line = RowPixels(picture, rows.top);
    ForEachRun(colours, layout.columns, [&](DWORD first, DWORD end, COLORREF colour) {
        // From the gap before the run's first cell on.
        const Coord from = pitch * first;
        const Coord to = std::min(pitch * end, width);
        if (from >= to)
            return;
        const Pixel pixel = MemoryPixel(colour);
        if (layout.blocks) {
            Fill(line, from, to, pixel);
        } else {
            CopyPattern(PatternFor(pixel, background, pitch, layout.gap), line, from, to);
        }
    });
    Fill(line, std::min(pitch * layout.columns, width), width, background);
    for (Coord y = rows.top + 1; y < rows.end; ++y)
        std::memcpy(RowPixels(picture, y), line, static_cast<std::size_t>(width) * sizeof(Pixel));
}

// The cells of one grid row between two columns, and nothing around them.
void PaintRowCells(const CellPicture& picture, DWORD row, DWORD firstColumn, DWORD endColumn,
                   const COLORREF* colours, bool paintBackground, COLORREF background) {
    const CellLayout& layout = picture.layout;
    const Coord width = picture.pixels.width;
    const Coord pitch = layout.cellWidth + layout.gap;
    const RowSpan rows = CellRows(picture, row);
    for (Coord y = rows.top; y < rows.end; ++y) {
        Pixel* line = RowPixels(picture, y);
        ForEachRun(colours, endColumn - firstColumn, [&](DWORD first, DWORD end, COLORREF colour) {
            if (colour == background && !paintBackground)
                return;
            const Pixel pixel = MemoryPixel(colour);
            const Coord from = pitch * (firstColumn + first);
            if (layout.blocks) {
                // Blocks touch, so a run of them is one span.
                Fill(line, std::max<Coord>(from, 0), std::min(pitch * (firstColumn + end), width),
                     pixel);
                return;
            }
            for (Coord x = from + layout.gap; x < pitch * (firstColumn + end); x += pitch)
                Fill(line, x, std::min(x + layout.cellWidth, width), pixel);
        });
    }
}

// Runs paintRow(row, colours) for each grid row of [firstRow, endRow) in bands, with the
// colours of columns [firstColumn, endColumn) of that row.
template <class PaintRow>
void InBands(DWORD firstRow, DWORD endRow, DWORD firstColumn, DWORD endColumn,
             const RowColours& rowColours, PaintRow paintRow) {
    if (firstRow >= endRow || firstColumn >= endColumn)
        return;
    const DWORD bands = (endRow - firstRow + kRowsPerBand - 1) / kRowsPerBand;
    RunPaintBands(bands, [&](std::size_t band) {
        std::vector<COLORREF> colours(endColumn - firstColumn);
        const DWORD first = firstRow + static_cast<DWORD>(band) * kRowsPerBand;
        const DWORD end = std::min(endRow, first + kRowsPerBand);
        for (DWORD row = first; row < end; ++row) {
            rowColours(row, firstColumn, endColumn - firstColumn, colours.data());
            paintRow(row, colours.data());
        }
    });
}

} // namespace

void PaintWholePictures(const CellPicture* pictures, std::size_t count, const RowColours& colours,
                        COLORREF background) {
    const Pixel pixel = MemoryPixel(background);
    // Below the bottom row of cells: the rows that belong to no cell.
    for (std::size_t i = 0; i < count; ++i) {
        const CellPicture& picture = pictures[i];
        const CellLayout& layout = picture.layout;
        const Coord below = static_cast<Coord>(layout.cellHeight + layout.gap) * layout.rows;
        for (Coord y = std::max<Coord>(below, 0); y < picture.pixels.height; ++y)
            Fill(RowPixels(picture, y), 0, picture.pixels.width, pixel);
    }
    if (count == 0)
        return;
    const CellLayout& grid = pictures[0].layout;
    InBands(0, grid.rows, 0, grid.columns, colours, [&](DWORD row, const COLORREF* rowColours) {
        for (std::size_t i = 0; i < count; ++i)
            PaintWholeRow(pictures[i], row, rowColours, pixel);
    });
}

void PaintCellPixels(const CellPicture* pictures, std::size_t count, DWORD firstRow, DWORD endRow,
                     DWORD firstColumn, DWORD endColumn, bool paintBackground,
                     const RowColours& colours, COLORREF background) {
    InBands(firstRow, endRow, firstColumn, endColumn, colours,
            [&](DWORD row, const COLORREF* rowColours) {
                for (std::size_t i = 0; i < count; ++i)
                    PaintRowCells(pictures[i], row, firstColumn, endColumn, rowColours,
                                  paintBackground, background);
            });
}
