// The mappings of a process grouped by the file they map: one row per file, its mappings'
// sizes summed, as the Regions window and the command line show them by file.
#pragma once

#include "inventory/region_list.h"

#include <string>
#include <vector>

struct FileGroup {
    std::string name; // the file's path as the kernel gives it
    ULONGLONG firstAddress = 0;
    std::vector<std::size_t> regions; // indexes into the list, rising
    ULONGLONG size = 0;
    // The sums of the mappings whose sizes are known; sized when any is.
    bool sized = false;
    ULONGLONG resident = 0;
    ULONGLONG pss = 0;
    ULONGLONG privateDirty = 0;
    ULONGLONG swap = 0;
};

// One group per file (by path, device and inode: two files of one name, one deleted since,
// are two groups), in the order of their first mapping; memory that is no file's is left out.
std::vector<FileGroup> GroupByFile(const RegionList& list);
