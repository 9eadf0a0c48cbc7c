// What one scan of a process through an address window found, kept as one value: the word
// of each page of the window, the stretches the walk found them in, and every mapping of the
// process with its name. The words and the mappings come from one reading of the process's
// mappings, so that a page's word and the name shown for it never disagree.
#pragma once

#include "inventory/page_flags.h"
#include "inventory/region_list.h"
#include "platform/process/process_api.h"

#include <string>
#include <vector>

// A stretch of the window that the walk found as one region: its first offset in the window
// and the word of each of its pages.
struct ScannedRegion {
    ULONGLONG offset;
    PageFlags word = 0;

    bool operator==(const ScannedRegion&) const = default;
};

struct AddressScan {
    // The base of the window that the words are of.
    ULONGLONG window = 0;
    // One word per page of the window; 0 where the walk did not reach.
    std::vector<PageFlags> words;
    // Rising; the last entry marks where the walk ended. Empty when nothing was walked.
    std::vector<ScannedRegion> walk;
    // Every mapping of the process's address space, not only the window's.
    RegionList regions;
    // Why the scan found nothing to show (its process refused, or has no user space):
    // Cause ACCESS_PROBLEM_NONE when it showed something.
    PROCESS_ACCESS_PROBLEM problem;

    // The mapping that holds the offset of the window, or null for a gap, for an offset past
    // the end of user space, and when nothing was scanned.
    const Region* RegionAt(DWORD offset) const;
    // The name of that mapping: a file's path, "[heap]", "[stack]", "[vdso]", ...; "" for
    // anonymous memory and wherever RegionAt gives null.
    std::string MappingName(DWORD offset) const;
};
