// One process's address space as /proc/<pid>/maps listed it at one moment, and the
// records and module list the process services give out of it.
#pragma once

#include "platform/process/maps_parser.h"
#include "platform/process/process_api.h"

#include <cstdint>
#include <string>
#include <vector>

// A 64-bit process sees all of the low 4 GB as its own.
constexpr std::uint64_t kUserTop64 = 0x100000000ULL;
// A 32-bit process on a 64-bit kernel: the top two pages are the kernel's.
constexpr std::uint64_t kUserTop32 = 0xFFFFE000ULL;

struct RegionAttributes {
    DWORD state = 0;
    DWORD protect = 0;
    DWORD type = 0;
};

// State, protection and type of one mapping; moduleFile tells whether its file is one of
// the process's modules.
RegionAttributes MappingAttributes(const MapsRegion& region, bool moduleFile);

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

    // The executable first (when known), then every other file with an executable mapping,
    // in address order, each once.
    const std::vector<ModuleInfo>& Modules() const { return m_modules; }

    // The record of the page holding address, seen through the low 4 GB, where userTop is
    // the end of the process's user space there. False at or above userTop, and always when
    // nothing is mapped (no user space at all).
    bool Query(std::uint64_t address, std::uint64_t userTop, std::uint64_t pageSize,
               MEMORY_BASIC_INFORMATION& record) const;

    // No mapping ends above 4 GB: what a 32-bit process looks like.
    bool FitsLow4GB() const;

private:
    std::vector<MapsRegion> m_regions;
    std::vector<RegionAttributes> m_attributes; // one per region
    std::vector<ModuleInfo> m_modules;
};
