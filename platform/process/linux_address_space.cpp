#include "platform/process/linux_address_space.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// The names the kernel gives private anonymous memory; other bracketed names are pages the
// kernel provides, like [vvar].
bool IsPrivateAnonymousName(const std::string& path) {
    return path.empty() || path == "[heap]" || path.starts_with("[stack") ||
           path.starts_with("[anon:");
}

DWORD MappingProtect(const MapsRegion& region) {
    const bool copyOnWrite = !region.shared && region.FileBacked();
    if (!region.read && !region.write && !region.execute) {
        return 0;
    }
    if (region.write) {
        if (region.execute) {
            return copyOnWrite ? PAGE_EXECUTE_WRITECOPY : PAGE_EXECUTE_READWRITE;
        }
        return copyOnWrite ? PAGE_WRITECOPY : PAGE_READWRITE;
    }
    if (region.execute) {
        return region.read ? PAGE_EXECUTE_READ : PAGE_EXECUTE;
    }
    return PAGE_READONLY;
}

} // namespace

bool PrivateAnonymous(const MapsRegion& region) {
    return !region.shared && !region.FileBacked() && IsPrivateAnonymousName(region.path);
}

bool NoHandlerServes(const MapsRegion& region) {
    if (region.FileBacked()) {
        return region.deviceMajor != 0;
    }
    return region.path == "[vdso]" || region.path.starts_with("[vvar") ||
           region.path == "[vsyscall]" || region.path == "[uprobes]";
}

RegionAttributes MappingAttributes(const MapsRegion& region, bool moduleFile) {
    RegionAttributes attributes;
    attributes.protect = MappingProtect(region);
    attributes.state = attributes.protect == 0 ? MEM_RESERVE : MEM_COMMIT;
    if ((moduleFile && region.FileBacked()) || region.path == "[vdso]") {
        attributes.type = MEM_IMAGE;
    } else if (!PrivateAnonymous(region)) {
        attributes.type = MEM_MAPPED;
    } else {
        attributes.type = MEM_PRIVATE;
    }
    return attributes;
}

LinuxAddressSpace::LinuxAddressSpace(std::vector<MapsRegion> regions, std::string exePath)
    : m_regions(std::move(regions)) {
    std::unordered_map<std::string_view, std::uint64_t> lowestAddress;
    for (const MapsRegion& region : m_regions) {
        if (region.FileBacked()) {
            lowestAddress.try_emplace(region.path, region.start);
        }
    }

    // Views into exePath and the regions' paths, which outlive this set.
    std::unordered_set<std::string_view> listed;
    if (!exePath.empty()) {
        const auto found = lowestAddress.find(exePath);
        m_modules.push_back({found == lowestAddress.end() ? 0 : found->second, exePath});
        listed.insert(exePath);
    }
    // The regions are in address order, so the first executable mapping of each file
    // comes in the order its module is listed.
    for (const MapsRegion& region : m_regions) {
        if (region.execute && region.FileBacked() && !listed.contains(region.path)) {
            listed.insert(region.path);
            m_modules.push_back({lowestAddress.at(region.path), region.path});
        }
    }

    m_attributes.reserve(m_regions.size());
    for (const MapsRegion& region : m_regions) {
        m_attributes.push_back(MappingAttributes(region, listed.contains(region.path)));
    }
}

bool LinuxAddressSpace::Query(std::uint64_t address, std::uint64_t userTop, std::uint64_t pageSize,
                              MEMORY_BASIC_INFORMATION& record, std::uint64_t windowBase) const {
    // A process without mappings (a kernel thread, or one that has exited) has no user
    // space to describe.
    if (m_regions.empty() || address >= kWindowSize || windowBase >= userTop) {
        return false;
    }
    const std::uint64_t top = std::min(userTop - windowBase, kWindowSize);
    if (address >= top) {
        return false;
    }
    const std::uint64_t offset = address & ~(pageSize - 1);
    const std::uint64_t base = windowBase + offset;

    // The first mapping that ends above the page either holds it or lies past it.
    const auto next = std::upper_bound(
        m_regions.begin(), m_regions.end(), base,
        [](std::uint64_t value, const MapsRegion& region) { return value < region.end; });

    // Ends within the window, as offsets.
    std::uint64_t end = top;
    record = MEMORY_BASIC_INFORMATION{};
    record.BaseAddress = static_cast<DWORD>(offset);
    if (next != m_regions.end() && next->start <= base) {
        const RegionAttributes& attributes =
            m_attributes[static_cast<std::size_t>(next - m_regions.begin())];
        end = std::min(next->end - windowBase, top);
        record.AllocationBase = static_cast<DWORD>(std::max(next->start, windowBase) - windowBase);
        record.AllocationProtect = attributes.protect != 0 ? attributes.protect : PAGE_NOACCESS;
        record.State = attributes.state;
        record.Protect = attributes.protect;
        record.Type = attributes.type;
    } else {
        if (next != m_regions.end() && next->start - windowBase < top) {
            end = next->start - windowBase;
        }
        record.State = MEM_FREE;
        record.Protect = PAGE_NOACCESS;
    }

    // The whole 4 GB window does not fit the 32-bit size: leave the last page to the query
    // that follows.
    const std::uint64_t size = end - offset;
    record.RegionSize = size > 0xFFFFFFFFULL ? static_cast<DWORD>(kWindowSize - pageSize)
                                             : static_cast<DWORD>(size);
    return true;
}

std::vector<PROCESS_MAPPING> LinuxAddressSpace::ProcessMappings() const {
    std::vector<PROCESS_MAPPING> mappings;
    mappings.reserve(m_regions.size());
    for (std::size_t i = 0; i < m_regions.size(); ++i) {
        const MapsRegion& region = m_regions[i];
        const RegionAttributes& attributes = m_attributes[i];
        PROCESS_MAPPING mapping;
        mapping.Start = region.start;
        mapping.End = region.end;
        mapping.State = attributes.state;
        mapping.Protect = attributes.protect;
        mapping.Type = attributes.type;
        region.AccessText(mapping.Access);
        mapping.Offset = region.offset;
        mapping.DeviceMajor = region.deviceMajor;
        mapping.DeviceMinor = region.deviceMinor;
        mapping.Inode = region.inode;
        mapping.Name = region.path;
        mappings.push_back(std::move(mapping));
    }
    return mappings;
}

MapsRegion MapsRegionOf(const PROCESS_MAPPING& mapping) {
    MapsRegion region;
    region.start = mapping.Start;
    region.end = mapping.End;
    region.read = mapping.Access[0] == 'r';
    region.write = mapping.Access[1] == 'w';
    region.execute = mapping.Access[2] == 'x';
    region.shared = mapping.Access[3] == 's';
    region.offset = mapping.Offset;
    region.deviceMajor = mapping.DeviceMajor;
    region.deviceMinor = mapping.DeviceMinor;
    region.inode = mapping.Inode;
    region.path = mapping.Name;
    return region;
}

const MapsRegion* LinuxAddressSpace::MappingAt(std::uint64_t address) const {
    const auto next = std::upper_bound(
        m_regions.begin(), m_regions.end(), address,
        [](std::uint64_t value, const MapsRegion& region) { return value < region.end; });
    return next != m_regions.end() && next->start <= address ? &*next : nullptr;
}

std::vector<std::uint64_t> LinuxAddressSpace::Windows(std::uint64_t userTop) const {
    std::vector<std::uint64_t> bases;
    for (const MapsRegion& region : m_regions) {
        if (region.start >= userTop) {
            break;
        }
        if (region.end <= region.start) {
            continue;
        }
        const std::uint64_t last = (std::min(region.end, userTop) - 1) / kWindowSize;
        std::uint64_t window = region.start / kWindowSize;
        if (!bases.empty()) {
            window = std::max(window, bases.back() / kWindowSize);
        }
        for (; window <= last; ++window) {
            if (bases.empty() || window * kWindowSize != bases.back()) {
                bases.push_back(window * kWindowSize);
            }
        }
    }
    return bases;
}

bool LinuxAddressSpace::FitsLow4GB() const {
    return m_regions.empty() || m_regions.back().end <= kUserTop64;
}
