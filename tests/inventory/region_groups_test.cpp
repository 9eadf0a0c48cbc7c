// Regions grouped by file: one row per file (by path, device and inode), its mappings' sizes
// summed, in the order of first mappings; and the columns a table shows and exports.
#include "inventory/process_table.h"
#include "inventory/region_export.h"
#include "inventory/region_groups.h"
#include "platform/process/fake_process_services.h"
#include "test_mappings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// Builds a process whose mappings include three of one library, one of a second library, one of a
// replaced file with the first one's name, and one with no name. GroupByFile must fold these into
// three files, and its sums are checked against the regions each group lists, then in the JSON
// export. The other test picks the table's columns and checks that the CSV follows the choice.
// Both start from the table the fixture loads through the fake services.
PROCESS_MAPPING FileMapping(ULONGLONG start, ULONGLONG pages, const char* access, std::string name,
                            ULONGLONG inode) {
    PROCESS_MAPPING mapping =
        TestMapping(start, pages, MEM_COMMIT, PAGE_READONLY, MEM_IMAGE, access, std::move(name));
    mapping.Inode = inode;
    mapping.DeviceMajor = 0xfe;
    return mapping;
}

// Each size is half the one before, so a sum that took the wrong field would show: 4 KB resident
// gives 2048 bytes of Pss, 1024 of private dirty and 512 of swap. Start and End are copied from
// the mapping the sizes belong to.
PROCESS_MAPPING_SIZES Sizes(const PROCESS_MAPPING& mapping, ULONGLONG kb) {
    PROCESS_MAPPING_SIZES sizes;
    sizes.Start = mapping.Start;
    sizes.End = mapping.End;
    sizes.Rss = kb * 1024;
    sizes.Pss = kb * 512;
    sizes.PrivateDirty = kb * 256;
    sizes.Swap = kb * 128;
    sizes.VmFlags = "rd mr mw me";
    return sizes;
}

class RegionGroupsTest : public testing::Test {
protected:
    void SetUp() override {
        FakeProcess& p = m_fake.Add(42);
        p.mappings = {
            FileMapping(0x400000, 2, "r--p", "/usr/lib/liba.so", 7),
            FileMapping(0x410000, 4, "r-xp", "/usr/lib/liba.so", 7),
            TestMapping(0x500000, 8, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE, "rw-p", ""),
            FileMapping(0x600000, 1, "r--p", "/usr/lib/libb.so", 9),
            FileMapping(0x700000, 3, "rw-p", "/usr/lib/liba.so", 7),
            // Another file of the same name: the one mapped before was replaced since.
            FileMapping(0x800000, 1, "r--p", "/usr/lib/liba.so", 8),
        };
        // The sizes of every mapping but the second of liba.
        for (std::size_t i : {0u, 2u, 3u, 4u, 5u}) {
            // The amount grows with the index, 4, 12, 16, 20 and 24 KB, so no two mappings can be
            // mistaken for each other in a sum.
            p.sizes.push_back(Sizes(p.mappings[i], 4 * (i + 1)));
        }
        m_processes.Refresh();
        ASSERT_EQ(m_table.Load(m_processes, 0), 0);
    }

    FakeProcessServices m_fake;
    // Needs m_fake to exist first and to be destroyed after it, hence the order of these members.
    ScopedProcessServices m_installed{m_fake};
    CProcessTable m_processes;
    CRegionTable m_table;
};

TEST_F(RegionGroupsTest, EachFileSumsItsMappings) {
    const RegionList& list = m_table.Regions();
    const std::vector<FileGroup> groups = GroupByFile(list);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "/usr/lib/liba.so");
    // Mappings of one file need not be neighbours: index 4 joins 0 and 1 although libb lies
    // between. The unnamed mapping, index 2, is in no group.
    EXPECT_EQ(groups[0].regions, (std::vector<std::size_t>{0, 1, 4}));
    EXPECT_EQ(groups[1].name, "/usr/lib/libb.so");
    EXPECT_EQ(groups[2].name, "/usr/lib/liba.so");
    // The name equals that of the first group, so the address tells that this is the file with
    // inode 8.
    EXPECT_EQ(groups[2].firstAddress, 0x800000u);
    for (const FileGroup& group : groups) {
        // Two groups share a name, so a failure is labelled by address.
        SCOPED_TRACE(group.firstAddress);
        // An empty group collects the sums anew from the listed regions.
        FileGroup sums;
        for (const std::size_t i : group.regions) {
            const Region& region = list.regions[i];
            EXPECT_EQ(region.name, group.name);
            sums.size += region.Size();
            sums.resident += region.sizes.resident;
            sums.pss += region.sizes.pss;
            sums.privateDirty += region.sizes.privateDirty;
            sums.swap += region.sizes.swap;
        }
        EXPECT_EQ(group.size, sums.size);
        EXPECT_EQ(group.resident, sums.resident);
        EXPECT_EQ(group.pss, sums.pss);
        EXPECT_EQ(group.privateDirty, sums.privateDirty);
        EXPECT_EQ(group.swap, sums.swap);
        // One mapping with sizes is enough: the first group counts as sized although its second
        // mapping has none.
        EXPECT_TRUE(group.sized);
    }
    // Indexes 0 and 4 add 4 and 20 KB; index 1 adds nothing.
    EXPECT_EQ(groups[0].resident, (4u + 20u) * 1024);

    const auto document = nlohmann::json::parse(
        FormatFileGroups(groups, RegionOwner{42, "/bin/app"}, RegionFormat::Json));
    ASSERT_EQ(document["files"].size(), 3u);
    EXPECT_EQ(document["files"][0]["mappings"], 3);
    // Size needs no reading of sizes, so all three mappings count: 2 + 4 + 3 pages of 4 KB make
    // 36.
    EXPECT_EQ(document["files"][0]["size_kb"], 36);
    EXPECT_EQ(document["files"][0]["rss_kb"], 24);
}

TEST_F(RegionGroupsTest, ColumnsShownAreTheOnesExported) {
    // The result is dereferenced unchecked, so a key must be one the table knows.
    const auto named = [this](const char* key) { return *m_table.ColumnNamed(key); };
    // The default set leaves out what pmap -X adds.
    const auto& shown = m_table.ShownColumns();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), named("vm_flags")), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), named("name")), 1);

    m_table.SetShownColumns(
        {named("start"), named("device"), named("inode"), named("vm_flags"), named("offset")});
    const std::string csv = FormatRegions(m_table, RegionOwner{42, "/bin/app"}, RegionFormat::Csv);
    // The chosen columns stand between record and regions, which the export adds itself.
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "record,start,device,inode,vm_flags,offset,regions");
    // The device is written as major and minor in two hexadecimal digits each, so 0xfe becomes
    // fe:00. The empty last field is the regions count.
    EXPECT_NE(csv.find("region,0x0000000000400000,fe:00,7,rd mr mw me,0x0000000000000000,\n"),
              std::string::npos)
        << csv;
    // A mapping without sizes has no flags either.
    EXPECT_NE(csv.find("region,0x0000000000410000,fe:00,7,,0x0000000000000000,\n"),
              std::string::npos)
        << csv;
    // A flag without a known meaning keeps its line instead of being dropped, and no line break
    // follows the last one.
    EXPECT_EQ(VmFlagWords("rd mr zz"), "rd: readable\nmr: may read\nzz: not known to this program");
}

} // namespace
