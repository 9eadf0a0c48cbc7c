// The map as a picture of one pixel per page, for saving: the grid's columns across and its
// rows down, address 0 at the lower left and addresses rising to the right and then upwards,
// as the map shows them, in the colours the map's cells have.
#pragma once

#include "map/address_map.h"

#include <cstdint>
#include <vector>

struct MapPicture {
    DWORD width = 0;
    DWORD height = 0;
    // 0x00RRGGBB, the top row first.
    std::vector<std::uint32_t> pixels;
};

// The picture of pageCount page words, coloured by colouring (null: by state).
MapPicture DrawMapPicture(const PageFlags* flags, DWORD pageCount, const CCellColouring* colouring);

// The picture of a whole-process layout, one pixel a cell at the cell's place on the square:
// words holds one word a cell of the square, in the cells' order (as the map holds them).
MapPicture DrawLayoutPicture(const WholeLayout& layout, const PageFlags* words,
                             const CCellColouring* colouring);
