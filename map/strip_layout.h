// The strip: a process's whole address space in one row of pixels, each run of adjacent
// mappings at a width that follows its size, each gap between them shortened to a narrow
// band of one width, so that a few megabytes of mappings and terabytes of nothing both
// show.
#pragma once

#include "inventory/region_list.h"

#include <optional>
#include <string>
#include <vector>

// One run of adjacent mappings, or one gap, and the pixels [left, right) it takes.
struct StripPiece {
    ULONGLONG start = 0;
    ULONGLONG end = 0;
    LONG left = 0;
    LONG right = 0;
    bool gap = false;
};

struct StripLayout {
    // Rising, from address 0 to the end of user space; the kernel's pages above it are not
    // part of the strip.
    std::vector<StripPiece> pieces;

    // The pixel column of an address (the right edge for the end of the space).
    LONG XOf(ULONGLONG address) const;
    // The mapped address drawn at a pixel column, or nothing over a gap or beside the strip.
    std::optional<ULONGLONG> AddressAt(LONG x) const;
};

// The strip of the regions over width pixels. Gaps share at most a third of the width, at
// most 64 pixels each; each run takes at least 2 pixels and the rest in proportion to its
// size.
StripLayout LayOutStrip(const RegionList& list, LONG width);

// A gap's size in words: "4 KB", "640 KB", "2.5 GB", "128 TB".
std::string SizeInWords(ULONGLONG bytes);
