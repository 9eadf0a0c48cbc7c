// One process's address space as /proc/<pid>/maps listed it at one moment, and the
// records and module list the process services give out of it.
#pragma once

#include "platform/process/maps_parser.h"
#include "platform/process/process_api.h"

#include <cstdint>
#include <string>
#include <vector>

// The view onto a process is one 4 GB window of its address space, aligned to 4 GB.
constexpr std::uint64_t kWindowSize = 0x100000000ULL;
// A 64-bit process sees all of the low 4 GB as its own.
constexpr std::uint64_t kUserTop64 = kWindowSize;
// A 32-bit process on a 64-bit kernel: the top two pages are the kernel's.
constexpr std::uint64_t kUserTop32 = 0xFFFFE000ULL;
// The end of a 64-bit process's user space; above it only the kernel's pages lie, such as
// [vsyscall].
#if defined(__x86_64__)
constexpr std::uint64_t kUserEnd64 = 0x7FFFFFFFF000ULL;
#else
constexpr std::uint64_t kUserEnd64 = 0x1000000000000ULL;
#endif

struct RegionAttributes {
    DWORD state = 0;
    DWORD protect = 0;
    DWORD type = 0;
};

// State, protection and type of one mapping; moduleFile tells whether its file is one of
// the process's modules.
RegionAttributes MappingAttributes(const MapsRegion& region, bool moduleFile);

// Whether the mapping is private anonymous memory ([heap], [stack], unnamed, [anon:...]): a
// page of it that is neither in memory nor in swap holds zeros.
bool PrivateAnonymous(const MapsRegion& region);
// Whether no userfaultfd handler can serve the mapping's faults: handlers serve anonymous
// memory, shared memory and huge pages only, none of which is a file on a file system with a
// device, nor one of the kernel's own mappings.
bool NoHandlerServes(const MapsRegion& region);

struct ModuleInfo {
    std::uint64_t base = 0; // lowest address at which the file is mapped; 0 when it is not
    std::string path;

    bool operator==(const ModuleInfo&) const = default;
};

class LinuxAddressSpace {
public:
    // exePath is the executable's path as /proc/<pid>/exe names it, empty when unknown.
    LinuxAddressSpace(std::vector<MapsRegion> regions, std::string exePath);

    const std::vector<MapsRegion>& Regions() const { return m_regions; }
    // The state, protection and type of each region, in the same order.
    const std::vector<RegionAttributes>& Attributes() const { return m_attributes; }

    // The executable first (when known), then every other file with an executable mapping,
    // in address order, each once.
    const std::vector<ModuleInfo>& Modules() const { return m_modules; }

    // The record of the page at offset address of the 4 GB window at windowBase, where
    // userTop is the end of the process's user space. Addresses in the record are offsets in
    // the window and it is cut at the window's ends. False at or above userTop or past the
    // window, and always when nothing is mapped (no user space at all).
    bool Query(std::uint64_t address, std::uint64_t userTop, std::uint64_t pageSize,
               MEMORY_BASIC_INFORMATION& record, std::uint64_t windowBase = 0) const;

    // Every mapping with its state, protection and type, as EnumProcessMappings gives them.
    std::vector<PROCESS_MAPPING> ProcessMappings() const;

    // The mapping holding the absolute address, or null in a gap.
    const MapsRegion* MappingAt(std::uint64_t address) const;

    // Bases of the windows below userTop that hold a mapping, rising, window 0 always first.
    std::vector<std::uint64_t> Windows(std::uint64_t userTop) const;

    // No mapping ends above 4 GB: what a 32-bit process looks like.
    bool FitsLow4GB() const;

private:
    std::vector<MapsRegion> m_regions;
    std::vector<RegionAttributes> m_attributes; // one per region
    std::vector<ModuleInfo> m_modules;
};

// The mapping as the maps listing gave it, from one that EnumProcessMappings gave out.
MapsRegion MapsRegionOf(const PROCESS_MAPPING& mapping);
