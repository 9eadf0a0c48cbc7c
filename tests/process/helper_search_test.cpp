// Searching the real helper's search window through the real read path: every planted hit
// once (at the region's start and end, across 1 MB chunks, across two adjacent regions),
// none in the PROT_NONE and execute-only pages that hold the same text.
#include "inventory/memory_search.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HelperSearch, FindsThePlantedTextOnceEachAndNothingUnreadable) {
    constexpr unsigned kMegabytes = 8;
    constexpr ULONGLONG kSize = ULONGLONG{kMegabytes} << 20;
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64),
                             {"--search-region", std::to_string(kMegabytes)}))
        << helper.Error();
    CProcessTable table;
    ASSERT_EQ(table.Refresh(), 0);
    const LONG row = table.FindProcessRow(static_cast<DWORD>(helper.Pid()));
    ASSERT_GE(row, 0);

    SearchPattern pattern;
    ASSERT_EQ(ParsePattern({PatternKind::Text, HELPER_SEARCH_TEXT, false, 32}, &pattern), "");
    CMemorySearch search;
    ASSERT_EQ(search.Prepare(table, row, pattern, false, HELPER_SEARCH_WINDOW), 0);
    // The large region and the adjacent pair; the hidden pages are not even read.
    EXPECT_EQ(search.BytesToRead(), kSize + 2 * HELPER_PAGE_SIZE);
    const SearchOutcome outcome = search.Run();

    std::vector<ULONGLONG> expected;
    for (unsigned k = 0; k < HELPER_SEARCH_HITS; ++k)
        expected.push_back(HELPER_SEARCH_WINDOW + HelperSearchHitOffset(k, kSize));
    expected.push_back(HELPER_SEARCH_STRADDLE);
    std::vector<ULONGLONG> found;
    for (const SearchHit& hit : outcome.hits)
        found.push_back(hit.address);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(outcome.bytesUnreadable, 0u);
    ASSERT_FALSE(outcome.hits.empty());
    const SearchHit& straddling = outcome.hits.back();
    EXPECT_EQ(
        std::string(straddling.context.begin() + kSearchContextBefore,
                    straddling.context.begin() + kSearchContextBefore + HELPER_SEARCH_TEXT_SIZE),
        HELPER_SEARCH_TEXT);
    EXPECT_EQ(straddling.region, "Private");
}

} // namespace
