/*
 * Turns page words into pixels in two steps: ColourRun gets the cells' colours, then PixelOf
 * converts each as it is put in its place. Both pictures are stored top row first while their rows
 * are numbered from the bottom, so each turns the row round. They differ in where a cell lies: the
 * layout gives each cell its point, the map's grid simply fills row after row.
 */
#include "map/map_picture.h"

#include "map/view_math.h"

namespace {

// Swaps the red and blue bytes, green staying put: the COLORREF 0x000090FF becomes the pixel
// 0x00FF9000.
std::uint32_t PixelOf(COLORREF colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

void ColourRun(DWORD first, const PageFlags* flags, DWORD count, const CCellColouring* colouring,
               COLORREF* colours) {
    if (colouring != nullptr) {
        colouring->ColourCells(first, flags, count, colours);
        return;
    }
    for (DWORD c = 0; c < count; ++c)
        colours[c] = CellColor(flags[c]);
}

} // namespace

MapPicture DrawLayoutPicture(const WholeLayout& layout, const PageFlags* words,
                             const CCellColouring* colouring) {
    const DWORD side = layout.Side();
    const DWORD cells = side * side;
    MapPicture picture;
    picture.width = side;
    picture.height = side;
    picture.pixels.resize(cells);
    std::vector<COLORREF> colours(cells);
    ColourRun(0, words, cells, colouring, colours.data());
    for (DWORD cell = 0; cell < cells; ++cell) {
        const CellPoint point = layout.Position(cell);
        // With a side of 4, the cell at row 0, column 1 goes to pixel (4 - 1 - 0) * 4 + 1 = 13, in
        // the last row stored.
        picture.pixels[std::size_t{side - 1 - point.row} * side + point.column] =
            PixelOf(colours[cell]);
    }
    return picture;
}

MapPicture DrawMapPicture(const PageFlags* flags, DWORD pageCount,
                          const CCellColouring* colouring) {
    const MapGrid grid = LayOutGrid(pageCount);
    MapPicture picture;
    picture.width = grid.columns;
    picture.height = grid.rows;
    picture.pixels.resize(std::size_t{grid.columns} * grid.rows);
    std::vector<COLORREF> colours(grid.columns);
    for (DWORD row = 0; row < grid.rows; ++row) {
        const DWORD first = row * grid.columns;
        // Whole rows are read, so flags must hold columns x rows words.
        ColourRun(first, flags + first, grid.columns, colouring, colours.data());
        // Row 0 holds address 0 and is the picture's bottom row.
        std::uint32_t* out =
            picture.pixels.data() + std::size_t{grid.rows - 1 - row} * grid.columns;
        for (DWORD c = 0; c < grid.columns; ++c) {
            out[c] = PixelOf(colours[c]);
        }
    }
    return picture;
}
