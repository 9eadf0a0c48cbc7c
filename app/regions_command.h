// memscape --pid PID --regions: the Regions window's totals and table, printed.
#pragma once

#include "inventory/process_table.h"
#include "inventory/region_export.h"

#include <cstdio>

// Prints the regions of the table's row in the format: 0 when it has regions, 1 when it has
// none, 2 with a message on err when they cannot be read.
int PrintRegions(const CProcessTable& table, LONG row, RegionFormat format, std::FILE* out,
                 std::FILE* err);
