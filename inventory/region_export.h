// The region table as text: an aligned table for a terminal, CSV and JSON. The command
// line prints these, and Export writes the last two.
#pragma once

#include "inventory/region_groups.h"
#include "inventory/region_table.h"

#include <string>

enum class RegionFormat { Table, Csv, Json };

// "table", "csv", "json"; nothing for any other name.
std::optional<RegionFormat> RegionFormatNamed(std::string_view name);

// Who the regions belong to, for the heading of each format.
struct RegionOwner {
    DWORD processId = 0;
    std::string executable;
};

// The totals by kind and then the rows on show, in the table's order and columns. The table's
// names are always written as one line each (PrintableName). CSV holds their bytes exactly;
// JSON holds a name that is not UTF-8 with U+FFFD for each byte that does not decode, and
// exactly in hexadecimal under the name's key and "_hex". For a terminal CSV writes names
// as the table does, and JSON escapes every character beyond ASCII.
std::string FormatRegions(const CRegionTable& table, const RegionOwner& owner, RegionFormat format,
                          bool terminal = false);

// The mappings grouped by file: one row per file with the number of its mappings and their
// summed Size, Resident, PSS, Private Dirty and Swap, in the order of the files' first
// mappings. Names are written as FormatRegions writes them (terminal likewise).
std::string FormatFileGroups(const std::vector<FileGroup>& groups, const RegionOwner& owner,
                             RegionFormat format, bool terminal = false);
