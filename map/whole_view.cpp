#include "map/whole_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr std::uint32_t kGrayPixel = 0x404040;
constexpr std::uint32_t kYellowPixel = 0xFFFF00;

enum class Place { Outside, Edge, Cell };

// What one screen column (or row) shows: the cells [first, last] along that axis, counted as
// the picture counts them (from its left, or from its top), and whether it is a cell's first.
struct Span {
    Place place = Place::Outside;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool border = false;
};

// The picture pixel that a screen pixel's hit names: the one its left (top) edge lies in,
// truncated toward zero as the map's conversions do.
bool PicturePixel(double origin, double scale, long long i, long long* pixel) {
    const double at = origin + static_cast<double>(i) * scale;
    if (!(std::fabs(at) < 4e18))
        return false;
    *pixel = static_cast<long long>(at);
    return true;
}

Span SpanAt(double origin, double scale, long long i, double extent, std::uint32_t side) {
    Span span;
    long long pixel = 0;
    const auto size = static_cast<long long>(extent);
    if (!PicturePixel(origin, scale, i, &pixel) || pixel < 0 || pixel > size)
        return span;
    if (pixel == size) {
        span.place = Place::Edge;
        return span;
    }
    const long long pitch = size / side;
    span.place = Place::Cell;
    span.first = static_cast<std::uint32_t>(pixel / pitch);
    span.last = span.first;
    // A screen pixel wider than a cell covers every cell it reaches into.
    if (scale > static_cast<double>(pitch)) {
        const double end = std::min(origin + static_cast<double>(i + 1) * scale, extent);
        const auto last = static_cast<long long>(std::ceil(end / static_cast<double>(pitch))) - 1;
        span.last = static_cast<std::uint32_t>(
            std::clamp<long long>(last, span.first, static_cast<long long>(side) - 1));
    }
    return span;
}

std::vector<Span> AxisSpans(double origin, double scale, LONG count, double extent,
                            std::uint32_t side) {
    std::vector<Span> spans(static_cast<std::size_t>(std::max<LONG>(count, 0)));
    for (std::size_t i = 0; i < spans.size(); ++i) {
        spans[i] = SpanAt(origin, scale, static_cast<long long>(i), extent, side);
        if (spans[i].place != Place::Cell)
            continue;
        if (i == 0) {
            const double at = origin;
            const double pitch = extent / side;
            spans[i].border = at - spans[i].first * pitch < scale;
        } else {
            spans[i].border =
                spans[i - 1].place != Place::Cell || spans[i - 1].first != spans[i].first;
        }
    }
    return spans;
}

// The most significant key among the cells of picture rows [top, bottom] (counted from the top
// of the square) and columns [left, right].
std::uint32_t MostSignificant(const WholeCells& cells, std::uint32_t top, std::uint32_t bottom,
                              std::uint32_t left, std::uint32_t right) {
    std::uint32_t best = 0;
    for (std::uint32_t y = top; y <= bottom; ++y) {
        const std::uint32_t* row = cells.keys + std::size_t{cells.side - 1 - y} * cells.side;
        best = std::max(best, *std::max_element(row + left, row + right + 1));
    }
    return best;
}

// The first screen index at which the span along an axis begins cell `cell` (or, for the cell
// after the last, the picture's edge); -1 when that is not on screen.
long long BorderAt(const std::vector<Span>& spans, std::uint32_t cell, std::uint32_t side) {
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (cell == side
                ? spans[i].place == Place::Edge
                : spans[i].place == Place::Cell && spans[i].first == cell && spans[i].border)
            return static_cast<long long>(i);
    }
    return -1;
}

// Whether some screen index along the axis shows the cell.
bool Shows(const std::vector<Span>& spans, std::uint32_t cell) {
    return std::any_of(spans.begin(), spans.end(), [cell](const Span& span) {
        return span.place == Place::Cell && span.first <= cell && cell <= span.last;
    });
}

void DrawFrame(const std::vector<Span>& columns, const std::vector<Span>& rows, CellPoint frame,
               std::uint32_t side, const DCPixels& target) {
    // The frame lies on the lines around the cell: its own left and top ones, and the next
    // cell's (or the edge's) to the right and below.
    const std::uint32_t top = side - 1 - frame.row;
    const long long x0 = BorderAt(columns, frame.column, side);
    const long long x1 = BorderAt(columns, frame.column + 1, side);
    const long long y0 = BorderAt(rows, top, side);
    const long long y1 = BorderAt(rows, top + 1, side);
    const long long width = target.width;
    const long long height = target.height;
    // A side that is off screen is not drawn; the others run to the screen's border.
    const long long left = x0 >= 0 ? x0 : 0;
    const long long right = x1 >= 0 ? x1 : width - 1;
    const long long upper = y0 >= 0 ? y0 : 0;
    const long long lower = y1 >= 0 ? y1 : height - 1;
    if (!Shows(columns, frame.column) || !Shows(rows, top))
        return;
    for (long long y : {y0, y1}) {
        if (y < 0)
            continue;
        std::uint32_t* line = target.Row(static_cast<LONG>(y));
        std::fill(line + left, line + right + 1, kYellowPixel);
    }
    for (long long x : {x0, x1}) {
        if (x < 0)
            continue;
        for (long long y = upper; y <= lower; ++y)
            target.Row(static_cast<LONG>(y))[x] = kYellowPixel;
    }
}

} // namespace

void DrawWholeCellsFrame(std::uint32_t side, const WholeViewGeometry& geometry,
                         const std::function<bool(CellPoint)>& inside, const DCPixels& target) {
    if (side == 0 || geometry.cellsExtent < side)
        return;
    const std::vector<Span> columns =
        AxisSpans(geometry.originX, geometry.scaleX, target.width, geometry.cellsExtent, side);
    const std::vector<Span> rows =
        AxisSpans(geometry.originY, geometry.scaleY, target.height, geometry.cellsExtent, side);
    const double pitch = geometry.cellsExtent / side;
    if (pitch / geometry.scaleX < kBorderedCellPixels ||
        pitch / geometry.scaleY < kBorderedCellPixels)
        return;
    // Grid column c and row t counted from the top; the square's edge and beyond are outside.
    const auto in = [&](long long c, long long t) {
        return c >= 0 && t >= 0 && c < side && t < side &&
               inside(CellPoint{static_cast<std::uint32_t>(c),
                                side - 1 - static_cast<std::uint32_t>(t)});
    };
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const Span& row = rows[y];
        if (row.place == Place::Outside)
            continue;
        // A line pixel lies between the cell it begins and the one before it.
        const long long t = row.place == Place::Cell ? row.first : side;
        const bool across = row.place == Place::Edge || row.border;
        std::uint32_t* line = target.Row(static_cast<LONG>(y));
        for (std::size_t x = 0; x < columns.size(); ++x) {
            const Span& column = columns[x];
            if (column.place == Place::Outside)
                continue;
            const long long c = column.place == Place::Cell ? column.first : side;
            const bool down = column.place == Place::Edge || column.border;
            if (!across && !down)
                continue;
            const bool here = in(c, t);
            const bool edge = (down && in(c - 1, t) != here) || (across && in(c, t - 1) != here) ||
                              (down && across && in(c - 1, t - 1) != here);
            if (edge)
                line[x] = kYellowPixel;
        }
    }
}

bool WholeCellColumn(const WholeViewGeometry& geometry, std::uint32_t side, long long x,
                     std::uint32_t* column) {
    const Span span = SpanAt(geometry.originX, geometry.scaleX, x, geometry.cellsExtent, side);
    if (span.place != Place::Cell)
        return false;
    *column = span.first;
    return true;
}

bool WholeCellRow(const WholeViewGeometry& geometry, std::uint32_t side, long long y,
                  std::uint32_t* row) {
    const Span span = SpanAt(geometry.originY, geometry.scaleY, y, geometry.cellsExtent, side);
    if (span.place != Place::Cell)
        return false;
    *row = side - 1 - span.first;
    return true;
}

void DrawWholeCells(const WholeCells& cells, const WholeViewGeometry& geometry,
                    std::optional<CellPoint> frame, const DCPixels& target) {
    if (cells.side == 0 || cells.keys == nullptr || geometry.cellsExtent < cells.side)
        return;
    const std::vector<Span> columns = AxisSpans(geometry.originX, geometry.scaleX, target.width,
                                                geometry.cellsExtent, cells.side);
    const std::vector<Span> rows = AxisSpans(geometry.originY, geometry.scaleY, target.height,
                                             geometry.cellsExtent, cells.side);
    const double pitch = geometry.cellsExtent / cells.side;
    const bool bordered = pitch / geometry.scaleX >= kBorderedCellPixels &&
                          pitch / geometry.scaleY >= kBorderedCellPixels;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const Span& row = rows[y];
        if (row.place == Place::Outside)
            continue;
        std::uint32_t* line = target.Row(static_cast<LONG>(y));
        const bool grayRow = row.place == Place::Edge || (bordered && row.border);
        const std::uint32_t* single =
            row.place == Place::Cell && row.first == row.last
                ? cells.keys + std::size_t{cells.side - 1 - row.first} * cells.side
                : nullptr;
        for (std::size_t x = 0; x < columns.size(); ++x) {
            const Span& column = columns[x];
            if (column.place == Place::Outside)
                continue;
            if (grayRow || column.place == Place::Edge || (bordered && column.border)) {
                line[x] = kGrayPixel;
                continue;
            }
            const std::uint32_t key =
                single != nullptr && column.first == column.last
                    ? single[column.first]
                    : MostSignificant(cells, row.first, row.last, column.first, column.last);
            line[x] = key & 0xFFFFFF;
        }
    }
    if (bordered && frame && frame->column < cells.side && frame->row < cells.side)
        DrawFrame(columns, rows, *frame, cells.side, target);
}
