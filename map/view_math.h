// Floating-point steps of the map's view arithmetic, checked so that a value that
// does not fit an integer is reported instead of converted.
#pragma once

#include "platform/win_types.h"

// Truncates toward zero; false for a NaN, an infinity or a value outside LONG.
bool TruncateToLong(double value, LONG* out);

// Lengthens the side of a (width) x b (height) whose ratio to the client size is
// the smaller, so both map at the larger ratio. False when the ratios are
// undefined (an empty client area, a zero side against a nonzero one).
bool AdjustAspect(LONG* a, LONG* b, LONG clientWidth, LONG clientHeight);

// Columns and rows of the map's grid for a page count: a square of whole rows,
// leaving the pages that do not fill a last row without a cell.
struct MapGrid {
    DWORD columns;
    DWORD rows;
};
MapGrid LayOutGrid(DWORD pageCount);

// Pixels along one side of the picture: the cells and a gap before, between and
// after them.
LONG ImageExtent(DWORD cells, BYTE cellSize, BYTE gap);
