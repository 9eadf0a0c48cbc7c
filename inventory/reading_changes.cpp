#include "inventory/reading_changes.h"

#include <algorithm>
#include <cstring>

namespace {

// Pages compared at once before they are looked at one by one: few enough that where a few
// pages in a hundred change, most blocks are passed over whole.
constexpr DWORD kCompareBlock = 32;

// Appends the runs of pages in [first, end) for which differs holds.
template <typename Differs>
void AddRuns(std::vector<PageRun>& runs, DWORD first, DWORD end, const Differs& differs) {
    for (DWORD page = first; page < end;) {
        if (!differs(page)) {
            ++page;
            continue;
        }
        DWORD last = page + 1;
        while (last < end && differs(last))
            ++last;
        runs.push_back({page, last - page});
        page = last;
    }
}

// The runs of [first, end) where the two arrays differ, compared a block at a time.
template <typename T>
void AddDifferences(std::vector<PageRun>& runs, const T* was, const T* now, DWORD first,
                    DWORD end) {
    for (DWORD block = first; block < end; block += kCompareBlock) {
        const DWORD stop = std::min(end, block + kCompareBlock);
        if (std::memcmp(was + block, now + block, (stop - block) * sizeof(T)) != 0)
            AddRuns(runs, block, stop, [&](DWORD page) { return was[page] != now[page]; });
    }
}

// The runs in address order, those that overlap or touch made one.
std::vector<PageRun> Merged(std::vector<PageRun> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const PageRun& a, const PageRun& b) { return a.first < b.first; });
    std::vector<PageRun> merged;
    for (const PageRun& run : runs) {
        if (!merged.empty() && run.first <= merged.back().first + merged.back().count) {
            const DWORD end =
                std::max(merged.back().first + merged.back().count, run.first + run.count);
            merged.back().count = end - merged.back().first;
        } else {
            merged.push_back(run);
        }
    }
    return merged;
}

} // namespace

std::vector<PageRun> ChangedPages(const AddressScan& shown, const std::vector<BYTE>* shownResidency,
                                  const WindowReading& later, DWORD pageSize,
                                  const std::vector<BYTE>* laterValues) {
    const std::vector<BYTE>& values = laterValues != nullptr ? *laterValues : later.residency;
    const DWORD count = static_cast<DWORD>(shown.words.size());
    const AddressScan& scan = later.scan;
    std::vector<PageRun> runs;
    if (scan.words.size() != count || pageSize == 0)
        return runs;
    // The stretches of the walk give every page's word, so where they are the same as those
    // on show no word changed.
    if (scan.walk != shown.walk)
        AddDifferences(runs, shown.words.data(), scan.words.data(), 0, count);
    // Residency shows only on committed pages: the committed stretches of the reading.
    if (shownResidency != nullptr && shownResidency->size() == count && values.size() == count) {
        for (std::size_t i = 0; i + 1 < scan.walk.size(); ++i) {
            const DWORD first =
                static_cast<DWORD>(std::min<ULONGLONG>(scan.walk[i].offset / pageSize, count));
            const DWORD end =
                static_cast<DWORD>(std::min<ULONGLONG>(scan.walk[i + 1].offset / pageSize, count));
            if (first >= end || !(scan.words[first] & PF_COMMITTED))
                continue;
            AddDifferences(runs, shownResidency->data(), values.data(), first, end);
        }
    }
    return Merged(std::move(runs));
}
