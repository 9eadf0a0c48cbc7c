// memscape --pid PID --regions: the Regions window's totals and table, printed.
#pragma once

#include "inventory/process_table.h"
#include "inventory/region_export.h"

#include <cstdio>

#include <string>
#include <vector>

// How the regions are printed beside their format.
struct RegionsView {
    // The columns by their keys ("rss_kb"), in order; empty: the default ones; "all": all.
    std::vector<std::string> columns;
    bool byFile = false; // one row per mapped file instead
};

// The columns named by a --columns value ("all", or keys separated by commas) into
// *columns; "" or why it cannot be used.
std::string ParseRegionColumns(const std::string& text, std::vector<std::string>* columns);

// Prints the regions of the table's row in the format: 0 when it has regions, 1 when it has
// none, 2 with a message on err when they cannot be read.
int PrintRegions(const CProcessTable& table, LONG row, RegionFormat format, std::FILE* out,
                 std::FILE* err, const RegionsView& view = {});
