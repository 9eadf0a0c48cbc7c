// Saving the map of a process's window as a picture: from the window (File > Save Map As...)
// and from the command line (--save-map), through the same steps.
#pragma once

#include <string>

#include "inventory/process_table.h"
#include "map/address_map.h"
#include "map/frame_colouring.h"

// The page words drawn one pixel a page in the colouring (null: by state), written to path
// as a PNG file; false with error saying why, and nothing left under the name.
bool SaveMapPicture(const std::string& path, const PageFlags* flags, DWORD pageCount,
                    const CCellColouring* colouring, std::string* error);

// The same of a whole-process layout and its cells' words, one pixel a cell.
bool SaveLayoutPicture(const std::string& path, const WholeLayout& layout, const PageFlags* words,
                       const CCellColouring* colouring, std::string* error);

// Scans the process of that row through the table's window and saves its map, coloured by
// residency or by state; false with error saying why. A pagemap that cannot be read fails
// the residency picture rather than giving one in state colours under that name.
bool SaveProcessMap(const CProcessTable& table, LONG row, bool byResidency, const std::string& path,
                    std::string* error);

// Lays the whole process of that row out (in rows) and saves its map, one pixel a cell, coloured
// by residency or by state; false with error saying why.
bool SaveWholeProcessMap(const CProcessTable& table, LONG row, bool byResidency,
                         const std::string& path, std::string* error);

// The same two in a colouring by the pages' frames; false with error saying why, also where the
// frames it needs cannot be read (the reason, and what would help).
bool SaveProcessFrameMap(const CProcessTable& table, LONG row, FrameColours colours,
                         const std::string& path, std::string* error);
bool SaveWholeProcessFrameMap(const CProcessTable& table, LONG row, FrameColours colours,
                              const std::string& path, std::string* error);
