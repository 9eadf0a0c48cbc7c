// The mappings of a process's whole address space as the program describes them: where
// each lies, its access, its kind and its name. The page words of a scan, the address
// windows, the region table, a search's scope and a snapshot all come from these rows.
#pragma once

#include "inventory/page_flags.h"
#include "platform/process/page_frames.h"
#include "platform/process/process_api.h"

#include <string>
#include <string_view>
#include <vector>

// What a mapping holds, in the terms of its pages' type and state:
// - Image: the executable, its libraries and [vdso] (pages of type image);
// - MappedFile: any other file (pages of type mapped);
// - Shared: shared memory without a file of its own: shared anonymous memory, System V and
//   POSIX shared memory, memfd, and the kernel's pages such as [vvar] (type mapped);
// - Heap: [heap]; Stack: [stack] (type private);
// - Private: other private anonymous memory, thread stacks and allocators' arenas among it;
// - Reserved: any mapping without access (PROT_NONE): guard areas and reservations.
enum class RegionKind { Image, MappedFile, Shared, Heap, Stack, Private, Reserved };
constexpr int kRegionKindCount = 7;

// "Image", "Mapped File", "Shared", "Heap", "Stack", "Private", "Reserved".
const char* RegionKindName(RegionKind kind);

// The kind of a mapping from its state, type, access and name.
RegionKind ClassifyMapping(const PROCESS_MAPPING& mapping);

// The attribute word of every page of a region with that state, protection and type.
PageFlags PageFlagsOf(DWORD state, DWORD protect, DWORD type);

// What one mapping costs in memory, in bytes, as the kernel counted it when asked.
struct RegionSizes {
    ULONGLONG resident = 0;
    ULONGLONG pss = 0; // proportional: each shared page divided among its sharers
    ULONGLONG privateDirty = 0;
    ULONGLONG swap = 0;
    // In huge pages: transparent huge pages (anonymous memory, shared memory and files, mapped
    // by PMD) and hugetlb pages.
    ULONGLONG hugePages = 0;
    ULONGLONG locked = 0;
    ULONGLONG sharedClean = 0;
    ULONGLONG sharedDirty = 0;
    ULONGLONG privateClean = 0;
    ULONGLONG anonymous = 0;
    ULONGLONG referenced = 0;
    ULONGLONG swapPss = 0;
    bool thpEligible = false;
    std::string vmFlags = {}; // "rd ex mr mw me sd"

    bool operator==(const RegionSizes&) const = default;
};

// One mapping, addresses in full.
struct Region {
    ULONGLONG start = 0;
    ULONGLONG end = 0;
    char access[5] = "----"; // "rwxp" / "rwxs"
    RegionKind kind = RegionKind::Private;
    PageFlags flags = 0; // the word of each of its pages
    ULONGLONG offset = 0;
    DWORD deviceMajor = 0;
    DWORD deviceMinor = 0;
    ULONGLONG inode = 0;
    std::string name;
    // Known only once read, and only for a mapping that was still there, unchanged, then.
    bool sized = false;
    RegionSizes sizes;
    // The bytes of its pages on each of the kernel's lists, where their frames were read.
    bool listed = false;
    PAGE_LIST_SIZES lists;
    // A core's region: how many of its bytes the core file holds.
    std::optional<ULONGLONG> inCore;

    ULONGLONG Size() const { return end - start; }
};

// The regions of a process: its mappings, rising, and the end of its user space.
struct RegionList {
    std::vector<Region> regions;
    ULONGLONG userTop = 0;

    // The region holding the address, or null in a gap.
    const Region* At(ULONGLONG address) const;
};

// The rows of the mappings, classified.
RegionList MakeRegionList(const std::vector<PROCESS_MAPPING>& mappings, ULONGLONG userTop);
// The mappings the rows were made from, as far as the rows keep them: where each lies, its
// access, and the file and place in it that it maps (not its state, protection or type).
std::vector<PROCESS_MAPPING> MappingsOf(const RegionList& list);

// Gives each region the sizes of the mapping with the same start and end; regions that the
// sizes do not list (the process changed its mappings in between) stay without.
void AttachSizes(RegionList* list, const std::vector<PROCESS_MAPPING_SIZES>& sizes);
