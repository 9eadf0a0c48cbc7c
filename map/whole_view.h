// The cells of the whole-process layout drawn straight into the view, at any zoom: a screen
// pixel that covers several cells takes the colour of the most significant of them, so that no
// mapping, mark or change disappears when the picture is reduced; cells of 8 screen pixels or
// more get gray lines between them, and the cell on show its yellow frame.
#pragma once

#include "inventory/whole_layout.h"
#include "platform/gdi/gdi.h"

#include <cstdint>
#include <functional>
#include <optional>

// A cell's key: its pixel (0x00RRGGBB) in the low 24 bits, its significance above them, so
// that the larger key is the one to show.
constexpr std::uint32_t CellKey(std::uint32_t pixel, BYTE significance) {
    return (std::uint32_t{significance} << 24) | (pixel & 0xFFFFFF);
}

// The square's cells: side x side keys, grid row 0 (the bottom row) first.
struct WholeCells {
    std::uint32_t side = 0;
    const std::uint32_t* keys = nullptr;
};

// Where the view's pixels fall on the map's picture (image pixels, as the map's other views
// count them): client pixel x covers the picture's columns [originX + x * scaleX,
// originX + (x + 1) * scaleX), and likewise for y. The cells fill [0, cellsExtent) on both
// axes; the picture reaches one pixel further (its edge), which belongs to no cell.
struct WholeViewGeometry {
    double originX = 0;
    double originY = 0;
    double scaleX = 1;
    double scaleY = 1;
    double cellsExtent = 0;
};

// Cells this many screen pixels wide or more are drawn with the gray lines between them.
constexpr double kBorderedCellPixels = 8.0;

// Draws the cells into target (its pixels outside the picture are left as they are), with the
// yellow frame around the cell at frame, when there is one and cells are bordered.
void DrawWholeCells(const WholeCells& cells, const WholeViewGeometry& geometry,
                    std::optional<CellPoint> frame, const DCPixels& target);

// Draws the yellow outline of the cells for which inside holds (a mapping's cells, say) on the
// lines between them and the others, when cells are bordered.
void DrawWholeCellsFrame(std::uint32_t side, const WholeViewGeometry& geometry,
                         const std::function<bool(CellPoint)>& inside, const DCPixels& target);

// The grid column of picture column x (and, counted from the bottom, the grid row of picture
// row y): the cell a hit there names, or false on the picture's edge and outside it.
bool WholeCellColumn(const WholeViewGeometry& geometry, std::uint32_t side, long long x,
                     std::uint32_t* column);
bool WholeCellRow(const WholeViewGeometry& geometry, std::uint32_t side, long long y,
                  std::uint32_t* row);
