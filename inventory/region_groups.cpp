#include "inventory/region_groups.h"

#include <map>
#include <tuple>

std::vector<FileGroup> GroupByFile(const RegionList& list) {
    std::vector<FileGroup> groups;
    std::map<std::tuple<std::string_view, DWORD, DWORD, ULONGLONG>, std::size_t> byFile;
    for (std::size_t i = 0; i < list.regions.size(); ++i) {
        const Region& region = list.regions[i];
        if (region.name.empty() || region.name.front() != '/') {
            continue;
        }
        const auto key = std::make_tuple(std::string_view(region.name), region.deviceMajor,
                                         region.deviceMinor, region.inode);
        const auto [found, added] = byFile.try_emplace(key, groups.size());
        if (added) {
            FileGroup group;
            group.name = region.name;
            group.firstAddress = region.start;
            groups.push_back(std::move(group));
        }
        FileGroup& group = groups[found->second];
        group.regions.push_back(i);
        group.size += region.Size();
        if (region.sized) {
            group.sized = true;
            group.resident += region.sizes.resident;
            group.pss += region.sizes.pss;
            group.privateDirty += region.sizes.privateDirty;
            group.swap += region.sizes.swap;
        }
    }
    return groups;
}
