// A later reading of a process for Whole Process, taken off the window thread while a watch
// runs: its mappings as they are now, the layout they make, and the residency of its cells.
#pragma once

#include <string>
#include <vector>

#include "inventory/process_table.h"
#include "inventory/whole_layout.h"
#include "platform/process/process_api.h"

struct LayoutReading {
    WholeLayout layout;
    // One value a cell (as ReadLayoutResidency gives them), read only when asked for.
    std::vector<BYTE> residency;
    LONG residencyCode = 0;
    std::string residencyWhy;
    // Asked of the reading (0: none): the frames of the cells, as ReadLayoutFrames gives them,
    // read in place of the residency, with what they could not give.
    DWORD framesWhat = 0;
    std::vector<PAGE_FRAME> frames;
    PageFramesFound framesFound;
    // The process could not be queried, or had no mapping left at all: it has ended.
    bool ended = false;
};

// Reads the mappings of the process and lays them out in the order, with their residency when
// withResidency, or their frames where reading->framesWhat asks for them.
void ReadProcessLayout(DWORD processId, DWORD pageSize, CellOrder order, bool withResidency,
                       LayoutReading* reading);

// The two lists hold the same mappings: the same bounds, words and names, so that they make
// the same cells.
bool SameMappings(const RegionList& a, const RegionList& b);
