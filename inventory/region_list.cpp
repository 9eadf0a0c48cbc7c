/*
 * Turns the mappings read from a process into classified regions, and pairs those regions with
 * memory sizes that were read separately. MakeRegionList takes each mapping's kind from
 * ClassifyMapping and its page attributes from PageFlagsOf, and keeps the order it was given.
 * RegionList::At and AttachSizes both rely on that order rising by address, so the mappings must
 * arrive sorted and without overlap. MappingsOf goes the other way, with less detail.
 */
#include "inventory/region_list.h"

#include <algorithm>

namespace {

// Access bits of a base protection, which is looked up as a whole value.
PageFlags AccessFlags(DWORD baseProtect) {
    // The modifier bits must be gone before this: PAGE_READONLY | PAGE_GUARD equals none of the
    // cases and would yield 0, as a protection without access does.
    switch (baseProtect) {
    case PAGE_READONLY:
        return PF_CAN_READ;
    case PAGE_READWRITE:
        return PF_CAN_READ | PF_CAN_WRITE;
    case PAGE_WRITECOPY:
        return PF_COPY_ON_WRITE;
    case PAGE_EXECUTE:
        return PF_CAN_EXECUTE;
    case PAGE_EXECUTE_READ:
        return PF_CAN_EXECUTE | PF_CAN_READ;
    case PAGE_EXECUTE_READWRITE:
        return PF_CAN_READ | PF_CAN_WRITE | PF_CAN_EXECUTE;
    case PAGE_EXECUTE_WRITECOPY:
        return PF_CAN_EXECUTE | PF_COPY_ON_WRITE;
    default:
        return 0;
    }
}

// Files that stand for shared memory rather than for data on a disk.
bool SharedMemoryName(std::string_view name) {
    // These names begin with a slash too, so ClassifyMapping's test for a leading slash would take
    // them for files. Only the prefix counts, so a suffix such as " (deleted)" changes nothing.
    return name.starts_with("/dev/shm/") || name.starts_with("/memfd:") ||
           name.starts_with("/SYSV") || name.starts_with("/dev/zero");
}

} // namespace

const char* RegionKindName(RegionKind kind) {
    switch (kind) {
    case RegionKind::Image:
        return "Image";
    case RegionKind::MappedFile:
        return "Mapped File";
    case RegionKind::Shared:
        return "Shared";
    case RegionKind::Heap:
        return "Heap";
    case RegionKind::Stack:
        return "Stack";
    case RegionKind::Private:
        return "Private";
    case RegionKind::Reserved:
        return "Reserved";
    }
    // Reached only by a value outside the enumeration. With no default case, a compiler can warn
    // when a new kind has no name.
    return "";
}

PageFlags PageFlagsOf(DWORD state, DWORD protect, DWORD type) {
    PageFlags flags = 0;
    switch (state) {
    case MEM_COMMIT:
        flags |= PF_COMMITTED;
        break;
    case MEM_RESERVE:
        flags |= PF_RESERVED;
        break;
    case MEM_FREE:
        flags |= PF_FREE;
        break;
    }
    // The modifiers are cut off for the lookup and added back as flags of their own:
    // PAGE_READWRITE | PAGE_GUARD gives read, write and guarded.
    flags |= AccessFlags(protect & ~(PAGE_GUARD | PAGE_NOCACHE));
    if (protect & PAGE_GUARD) {
        flags |= PF_GUARDED;
    }
    if (protect & PAGE_NOCACHE) {
        flags |= PF_NO_CACHE;
    }
    switch (type) {
    case MEM_PRIVATE:
        flags |= PF_PRIVATE;
        break;
    case MEM_MAPPED:
        flags |= PF_MAPPED;
        break;
    case MEM_IMAGE:
        flags |= PF_IMAGE;
        break;
    }
    return flags;
}

RegionKind ClassifyMapping(const PROCESS_MAPPING& mapping) {
    // State is tested before type, so an inaccessible part of a library is Reserved although its
    // type is MEM_IMAGE.
    if (mapping.State == MEM_RESERVE) {
        return RegionKind::Reserved;
    }
    switch (mapping.Type) {
    case MEM_IMAGE:
        return RegionKind::Image;
    case MEM_MAPPED: {
        // "/usr/share/x" is a MappedFile; "/dev/shm/x", "[vvar]" and an empty name are all Shared.
        const bool file = !mapping.Name.empty() && mapping.Name.front() == '/';
        return file && !SharedMemoryName(mapping.Name) ? RegionKind::MappedFile
                                                       : RegionKind::Shared;
    }
    default:
        if (mapping.Name == "[heap]") {
            return RegionKind::Heap;
        }
        // A prefix test, unlike the exact one for the heap, so "[stack:12]" counts as well.
        if (mapping.Name.starts_with("[stack")) {
            return RegionKind::Stack;
        }
        return RegionKind::Private;
    }
}

const Region* RegionList::At(ULONGLONG address) const {
    // Finds the first region that ends above the address, then checks that it has begun. With
    // regions 0x1000-0x2000 and 0x3000-0x4000, 0x1fff finds the first; 0x2000 finds the second,
    // which starts too late, so the answer is null. The pointer refers into the vector and lasts
    // only until that changes.
    const auto next =
        std::upper_bound(regions.begin(), regions.end(), address,
                         [](ULONGLONG value, const Region& region) { return value < region.end; });
    return next != regions.end() && next->start <= address ? &*next : nullptr;
}

RegionList MakeRegionList(const std::vector<PROCESS_MAPPING>& mappings, ULONGLONG userTop) {
    RegionList list;
    list.userTop = userTop;
    list.regions.reserve(mappings.size());
    for (const PROCESS_MAPPING& mapping : mappings) {
        Region region;
        region.start = mapping.Start;
        region.end = mapping.End;
        // Copies five characters, so the source must hold as many; the last is then overwritten by
        // the terminator.
        std::copy_n(mapping.Access, sizeof region.access, region.access);
        region.access[4] = '\0';
        region.kind = ClassifyMapping(mapping);
        region.flags = PageFlagsOf(mapping.State, mapping.Protect, mapping.Type);
        region.offset = mapping.Offset;
        region.deviceMajor = mapping.DeviceMajor;
        region.deviceMinor = mapping.DeviceMinor;
        region.inode = mapping.Inode;
        region.name = mapping.Name;
        region.inCore = mapping.InCore;
        list.regions.push_back(std::move(region));
    }
    return list;
}

// State, Protect and Type are left as a new PROCESS_MAPPING has them, so passing the result to
// MakeRegionList need not give the same kinds and flags.
std::vector<PROCESS_MAPPING> MappingsOf(const RegionList& list) {
    std::vector<PROCESS_MAPPING> mappings;
    mappings.reserve(list.regions.size());
    for (const Region& region : list.regions) {
        PROCESS_MAPPING mapping;
        mapping.Start = region.start;
        mapping.End = region.end;
        std::copy_n(region.access, sizeof mapping.Access, mapping.Access);
        mapping.Offset = region.offset;
        mapping.DeviceMajor = region.deviceMajor;
        mapping.DeviceMinor = region.deviceMinor;
        mapping.Inode = region.inode;
        mapping.Name = region.name;
        mapping.InCore = region.inCore;
        mappings.push_back(std::move(mapping));
    }
    return mappings;
}

void AttachSizes(RegionList* list, const std::vector<PROCESS_MAPPING_SIZES>& sizes) {
    // Both rise, so one walk pairs them.
    auto next = sizes.begin();
    for (Region& region : list->regions) {
        // The cursor never moves back, so sizes out of order would be missed.
        while (next != sizes.end() && next->Start < region.start) {
            ++next;
        }
        // A mapping that grew or shrank between the two readings keeps its start but not its end,
        // and gets no sizes.
        region.sized =
            next != sizes.end() && next->Start == region.start && next->End == region.end;
        // Clears what an earlier call attached, so an unmatched region does not keep old numbers.
        region.sizes = {};
        if (region.sized) {
            // Filled by position: the order must be that of the fields of RegionSizes, and two
            // swapped numbers would still compile.
            region.sizes = {next->Rss,
                            next->Pss,
                            next->PrivateDirty,
                            next->Swap,
                            next->HugePages,
                            next->Locked,
                            next->SharedClean,
                            next->SharedDirty,
                            next->PrivateClean,
                            next->Anonymous,
                            next->Referenced,
                            next->SwapPss,
                            next->ThpEligible != 0,
                            next->VmFlags};
        }
    }
}
