// Painting rows of cells into pictures' pixel memory, in bands on the painting workers:
// each row's colours first, then its pixels, runs of cells of one colour at a time.
#pragma once

#include "platform/gdi/gdi.h"

#include <cstddef>
#include <functional>

// Where a picture's cells lie: the grid, the cells' size and the gap before each of them.
// Blocks fill the whole pitch (cell and gap); cells leave the gap on their left and top.
struct CellLayout {
    DWORD columns = 0;
    DWORD rows = 0;
    LONG cellWidth = 0;
    LONG cellHeight = 0;
    LONG gap = 0;
    bool blocks = false;
};

// One picture to paint: its pixels and its layout. Row 0 of the grid is the picture's
// bottom row of cells.
struct CellPicture {
    DCPixels pixels;
    CellLayout layout;
};

// The colours of count cells of one grid row from firstColumn on. Called on the painting
// workers, at the same time for different rows.
using RowColours =
    std::function<void(DWORD row, DWORD firstColumn, DWORD count, COLORREF* colours)>;

// Paints every pixel of the pictures: each cell in its colour, the gaps, and the edges that
// belong to no cell, in the background colour.
void PaintWholePictures(const CellPicture* pictures, std::size_t count, const RowColours& colours,
                        COLORREF background);

// Paints the cells of grid rows [firstRow, endRow), columns [firstColumn, endColumn) and no
// other pixel; cells of the background colour only when paintBackground.
void PaintCellPixels(const CellPicture* pictures, std::size_t count, DWORD firstRow, DWORD endRow,
                     DWORD firstColumn, DWORD endColumn, bool paintBackground,
                     const RowColours& colours, COLORREF background);
