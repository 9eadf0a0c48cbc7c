// A hit whose context runs into a page the kernel lets no other process read: the ELF header
// at the start of [vdso], where the kernel puts its [vvar] pages right before it.
#include "inventory/memory_reader.h"
#include "inventory/memory_search.h"
#include "tests/helpers/helper_process.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(VdsoContext, ShowsTheBytesThatCanBeReadAndMarksTheRest) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64))) << helper.Error();
    CProcessTable table;
    ASSERT_EQ(table.Refresh(), 0);
    const LONG row = table.FindProcessRow(static_cast<DWORD>(helper.Pid()));
    ASSERT_GE(row, 0);
    RegionList regions;
    ASSERT_EQ(table.ListRegions(row, &regions), 0);
    const Region* vdso = nullptr;
    for (const Region& region : regions.regions) {
        if (region.name == "[vdso]")
            vdso = &region;
    }
    if (vdso == nullptr)
        GTEST_SKIP() << "this kernel maps no [vdso]";
    const Region* before = regions.At(vdso->start - 1);
    CMemoryReader reader;
    ASSERT_EQ(reader.Open(table, row), 0);
    BYTE byte = 0;
    if (before == nullptr || before->access[0] != 'r' ||
        reader.Read(vdso->start - 1, &byte, 1) != 0)
        GTEST_SKIP() << "on this kernel the page before [vdso] is no readable mapping that "
                        "refuses other processes";

    SearchPattern pattern;
    ASSERT_EQ(ParsePattern({PatternKind::Hex, "7f 45 4c 46", false, 32}, &pattern), "");
    CMemorySearch search;
    ASSERT_EQ(search.Prepare(table, row, pattern, false, vdso->start), 0);
    const SearchOutcome outcome = search.Run();
    const SearchHit* header = nullptr;
    for (const SearchHit& hit : outcome.hits) {
        if (hit.address == vdso->start)
            header = &hit;
    }
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->context.size(), kSearchContextSize);
    EXPECT_EQ(header->contextStart, vdso->start - kSearchContextBefore);
    const std::vector<bool> read(header->contextRead.begin(), header->contextRead.end());
    std::vector<bool> expected(kSearchContextSize, true);
    std::fill_n(expected.begin(), kSearchContextBefore, false);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(header->context[kSearchContextBefore], 0x7f);
    EXPECT_EQ(header->context[kSearchContextBefore + 3], 'F');
    EXPECT_GT(outcome.bytesUnreadable, 0u);
}

} // namespace
