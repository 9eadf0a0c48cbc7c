// Where the pages of each cell of a whole-process layout live, read from the process's pagemap.
#pragma once

#include "inventory/process_table.h"
#include "inventory/whole_layout.h"
#include "platform/process/process_api.h"

#include <string>
#include <vector>

// One value a cell of the square (PAGE_RESIDENCY_*, in the cells' order): for a cell of several
// pages the most telling of theirs (in memory alone, shared, swapped, not present, unknown);
// PAGE_RESIDENCY_UNKNOWN for folds, reserved pages and the cells past the last. 0, or -3 when
// the process cannot be queried, -5 when its pagemap cannot be read whole (why then says why;
// the values read before stay).
LONG ReadLayoutResidency(DWORD processId, const WholeLayout& layout, std::vector<BYTE>* cells,
                         std::string* why);

// The order of that choice: the larger tells more.
int ResidencyRank(BYTE residency);

// The same of the pages' frames (what as for QueryPageFrames): for a cell of several pages the
// frame of the most telling page by its residency (the first of those alike). The codes of
// ReadLayoutResidency; *found says what the frames could not give.
LONG ReadLayoutFrames(DWORD processId, const WholeLayout& layout, DWORD what,
                      std::vector<PAGE_FRAME>* cells, PageFramesFound* found, std::string* why);
