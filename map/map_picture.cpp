/*
 * Works one grid row at a time: fills a row of COLORREFs, then reorders their channels and writes
 * them to the row's place in the picture, counted from the bottom.
 */
#include "map/map_picture.h"

#include "map/view_math.h"

MapPicture DrawMapPicture(const PageFlags* flags, DWORD pageCount,
                          const CCellColouring* colouring) {
    const MapGrid grid = LayOutGrid(pageCount);
    MapPicture picture;
    picture.width = grid.columns;
    picture.height = grid.rows;
    picture.pixels.resize(std::size_t{grid.columns} * grid.rows);
    std::vector<COLORREF> colours(grid.columns);
    for (DWORD row = 0; row < grid.rows; ++row) {
        // Whole rows are read, so flags must hold columns * rows words.
        const DWORD first = row * grid.columns;
        if (colouring != nullptr) {
            colouring->ColourCells(first, flags + first, grid.columns, colours.data());
        } else {
            for (DWORD c = 0; c < grid.columns; ++c) {
                colours[c] = CellColor(flags[first + c]);
            }
        }
        // Row 0 holds address 0 and is the picture's bottom row.
        std::uint32_t* out =
            picture.pixels.data() + std::size_t{grid.rows - 1 - row} * grid.columns;
        for (DWORD c = 0; c < grid.columns; ++c) {
            const COLORREF colour = colours[c];
            // Swaps red and blue, as COLORREF keeps red in the low byte: 0x005ED5 becomes
            // 0xD55E00.
            out[c] = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        }
    }
    return picture;
}
