// The rows of a process's whole address space: kinds, words, and the refusals of the table.
#include "inventory/process_table.h"
#include "inventory/region_list.h"
#include "platform/process/fake_process_services.h"
#include "test_mappings.h"

#include <gtest/gtest.h>

namespace {

// Checks the way from a process's mappings to its region rows: the kind a mapping falls into, what
// a row carries, and how the table lists a process or refuses it. The first two tests hand made-up
// mappings straight to the classifier and the list maker; the helper fixes their place at
// 0x7f0000000000 and their length at 3 pages, so a case varies just state, protection, type,
// access and name. The third test goes through the process table over fake services, where Refresh
// has to run before an index means anything.
PROCESS_MAPPING Mapping(DWORD state, DWORD protect, DWORD type, const char* access,
                        std::string name) {
    return TestMapping(0x7f0000000000ULL, 3, state, protect, type, access, std::move(name));
}

// A reserved state outweighs the type: the last row is an image of libc and still counts as
// Reserved. Among mapped pages the name decides, not the access: /dev/shm, /memfd: and nameless
// rows are Shared, while /tmp/data file with the same rw-s is a MappedFile.
TEST(RegionKinds, FollowThePagesTypeAndName) {
    struct Case {
        PROCESS_MAPPING mapping;
        RegionKind kind;
    } cases[] = {
        {Mapping(MEM_COMMIT, PAGE_EXECUTE_READ, MEM_IMAGE, "r-xp", "/usr/lib/libc.so.6"),
         RegionKind::Image},
        {Mapping(MEM_COMMIT, PAGE_READONLY, MEM_IMAGE, "r--p", "[vdso]"), RegionKind::Image},
        {Mapping(MEM_COMMIT, PAGE_READONLY, MEM_MAPPED, "r--p", "/usr/share/locale/x.mo"),
         RegionKind::MappedFile},
        {Mapping(MEM_COMMIT, PAGE_READWRITE, MEM_MAPPED, "rw-s", "/tmp/data file"),
         RegionKind::MappedFile},
        {Mapping(MEM_COMMIT, PAGE_READWRITE, MEM_MAPPED, "rw-s", "/dev/shm/pulse"),
         RegionKind::Shared},
        {Mapping(MEM_COMMIT, PAGE_READWRITE, MEM_MAPPED, "rw-s", "/memfd:wayland (deleted)"),
         RegionKind::Shared},
        {Mapping(MEM_COMMIT, PAGE_READWRITE, MEM_MAPPED, "rw-s", ""), RegionKind::Shared},
        {Mapping(MEM_COMMIT, PAGE_READONLY, MEM_MAPPED, "r--p", "[vvar]"), RegionKind::Shared},
        {Mapping(MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE, "rw-p", "[heap]"), RegionKind::Heap},
        {Mapping(MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE, "rw-p", "[stack]"), RegionKind::Stack},
        {Mapping(MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE, "rw-p", ""), RegionKind::Private},
        {Mapping(MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE, "rw-p", "[anon:arena]"),
         RegionKind::Private},
        {Mapping(MEM_RESERVE, 0, MEM_PRIVATE, "---p", ""), RegionKind::Reserved},
        {Mapping(MEM_RESERVE, 0, MEM_IMAGE, "---p", "/usr/lib/libc.so.6"), RegionKind::Reserved},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyMapping(c.mapping), c.kind) << c.mapping.Name << " " << c.mapping.Access;
    }
}

TEST(RegionList, RowsCarryTheWordOfTheirPagesAndAreFoundByAddress) {
    const RegionList list = MakeRegionList(
        {Mapping(MEM_COMMIT, PAGE_EXECUTE_READ, MEM_IMAGE, "r-xp", "/bin/sh")}, 0x7ffffffff000ULL);
    ASSERT_EQ(list.regions.size(), 1u);
    const Region& row = list.regions[0];
    EXPECT_EQ(row.flags, PF_COMMITTED | PF_CAN_READ | PF_CAN_EXECUTE | PF_IMAGE);
    EXPECT_STREQ(row.access, "r-xp");
    EXPECT_EQ(row.Size(), 0x3000u);
    // Rows are half-open: 3 pages of 0x1000 bytes make 0x3000, so offset 0x2fff is the last one
    // inside and the end address is already outside.
    EXPECT_EQ(list.At(row.start + 0x2fff), &row);
    EXPECT_EQ(list.At(row.end), nullptr);
    EXPECT_EQ(list.At(row.start - 1), nullptr);
}

TEST(RegionList, TableListsEveryWindowOfTheFakeAndRefusesAsItsOtherCalls) {
    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    FakeProcess& p = fake.Add(10);
    p.modules = {{0x10000, "/bin/app"}};
    p.regions = {
        {0, 0, 0, 0x10000, MEM_FREE, PAGE_NOACCESS, 0},
        {0x10000, 0x10000, PAGE_EXECUTE_READ, 0x2000, MEM_COMMIT, PAGE_EXECUTE_READ, MEM_IMAGE}};
    // Entries of a window count from its base: 0x7f0000000000 plus 0x1000 gives the row start
    // 0x7f0000001000 expected below. Names are keyed by the same pair of base and offset.
    p.windows[0x7f0000000000ULL] = {
        {0x1000, 0x1000, PAGE_READWRITE, 0x4000, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE}};
    p.names[{0, 0x10000}] = "/bin/app";
    p.names[{0x7f0000000000ULL, 0x1000}] = "[stack]";
    // Without granted rights the process still gets an index, 1, but listing its regions is
    // refused with -3.
    fake.Add(11, {});

    CProcessTable table;
    RegionList list;
    EXPECT_EQ(table.ListRegions(0, &list), -1);
    ASSERT_EQ(table.Refresh(), 0);
    ASSERT_EQ(table.ListRegions(0, &list), 0);
    // Three entries went in and two rows come out, because the MEM_FREE one makes no row.
    ASSERT_EQ(list.regions.size(), 2u);
    EXPECT_EQ(list.regions[0].start, 0x10000u);
    EXPECT_EQ(list.regions[0].kind, RegionKind::Image);
    EXPECT_EQ(list.regions[1].start, 0x7f0000001000ULL);
    EXPECT_EQ(list.regions[1].end, 0x7f0000005000ULL);
    EXPECT_EQ(list.regions[1].kind, RegionKind::Stack);
    EXPECT_EQ(table.ListRegions(1, &list), -3);
    EXPECT_EQ(table.ListRegions(2, &list), -2);
    // Handles must be closed on the refused paths too, not just after a listing that worked.
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

} // namespace
