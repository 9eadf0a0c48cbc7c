// Searching the helper's 256 MB region for its 100 planted hits, next to reading the same
// bytes in the same chunks without searching them: what the search itself adds.
#include "bench/loaded_helper.h"
#include "inventory/memory_search.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/uio.h>
#include <vector>

namespace {

constexpr unsigned kMegabytes = 256;
// Widened before the shift, so that a larger kMegabytes cannot overflow 32 bits. 256 << 20 is
// 268,435,456 bytes. The helper is started with the same kMegabytes, which keeps its region and
// this size in step.
constexpr ULONGLONG kSize = ULONGLONG{kMegabytes} << 20;

// The helper with its search window, started once (the same process as every other benchmark
// of its 256 MB region, so that floors and the work they bound read the same pages), and its
// large region as the scope.
struct SearchHelper {
    LoadedHelper* loaded = nullptr;
    CMemoryReader reader;
    RegionList regions;
    std::vector<SearchRange> scope;
};

SearchHelper* SearchHelperOrSkip(benchmark::State& state) {
    static SearchHelper helper;
    static bool ready = [] {
        helper.loaded = &TheHelper({"--search-region", std::to_string(kMegabytes)});
        CProcessTable& table = helper.loaded->table;
        const LONG row = helper.loaded->index;
        if (row < 0 || table.ListRegions(row, &helper.regions) != 0 ||
            helper.reader.Open(table, row) != 0)
            return false;
        helper.scope =
            SearchScope(helper.regions, HELPER_SEARCH_WINDOW, HELPER_SEARCH_WINDOW + kSize);
        return ScopeSize(helper.scope) == kSize;
    }();
    if (!ready) {
        state.SkipWithError("the helper with its search region did not start");
        return nullptr;
    }
    return &helper;
}

void BM_ReadRegions(benchmark::State& state) {
    SearchHelper* helper = SearchHelperOrSkip(state);
    if (!helper)
        return;
    // A single buffer of one chunk is reused for all reads, so the floor includes no allocation
    // and holds only one chunk at a time.
    std::vector<BYTE> buffer(kSearchChunkSize);
    for (auto _ : state) {
        ULONGLONG read = 0;
        for (const SearchRange& range : helper->scope) {
            for (ULONGLONG at = range.start; at < range.end; at += kSearchChunkSize) {
                read += helper->reader.Read(at, buffer.data(), kSearchChunkSize);
                benchmark::DoNotOptimize(buffer.data());
            }
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_ReadRegions)->Unit(benchmark::kMillisecond);

// The floors that use no code of the program: process_vm_readv of the same regions in chunks
// of the same size, and the same with memmem over each chunk (a hit across two chunks aside).
template <typename Use> void ReadRaw(benchmark::State& state, const Use& use) {
    SearchHelper* helper = SearchHelperOrSkip(state);
    if (!helper)
        return;
    std::vector<char> buffer(kSearchChunkSize);
    const pid_t pid = helper->loaded->process.Pid();
    for (auto _ : state) {
        std::size_t found = 0;
        for (const SearchRange& range : helper->scope) {
            for (ULONGLONG at = range.start; at < range.end; at += kSearchChunkSize) {
                const std::size_t want = std::min<ULONGLONG>(kSearchChunkSize, range.end - at);
                const iovec local{buffer.data(), want};
                const iovec remote{reinterpret_cast<void*>(at), want};
                const ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
                found += use(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_ReadRaw(benchmark::State& state) {
    ReadRaw(state, [](const char* bytes, std::size_t size) {
        benchmark::DoNotOptimize(bytes);
        return size;
    });
}
BENCHMARK(BM_ReadRaw)->Unit(benchmark::kMillisecond);

void BM_ReadRawSearch(benchmark::State& state) {
    ReadRaw(state, [](const char* bytes, std::size_t size) {
        std::size_t hits = 0;
        for (const char* at = bytes; at < bytes + size;) {
            const void* hit = memmem(at, static_cast<std::size_t>(bytes + size - at),
                                     HELPER_SEARCH_TEXT, HELPER_SEARCH_TEXT_SIZE);
            if (hit == nullptr)
                break;
            ++hits;
            at = static_cast<const char*>(hit) + 1;
        }
        return hits;
    });
}
BENCHMARK(BM_ReadRawSearch)->Unit(benchmark::kMillisecond);

void Find(benchmark::State& state, PatternKind kind, const std::string& text) {
    SearchHelper* helper = SearchHelperOrSkip(state);
    if (!helper)
        return;
    SearchPattern pattern;
    // ParsePattern hands back an error text, and an empty one means that the pattern was accepted.
    // Parsing happens once, outside the timed loop.
    if (!ParsePattern({kind, text, false, 32}, &pattern).empty()) {
        state.SkipWithError("the pattern is refused");
        return;
    }
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = SearchMemory(helper->reader, helper->regions, helper->scope, pattern).hits.size();
    }
    // A search that misses hits or finds extra ones could look fast for the wrong reason, so its
    // time is thrown out. The count checked is that of the last pass.
    if (hits != HELPER_SEARCH_HITS)
        state.SkipWithError("the search did not find the planted hits");
    state.counters["hits"] = static_cast<double>(hits);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_FindText(benchmark::State& state) {
    Find(state, PatternKind::Text, HELPER_SEARCH_TEXT);
}
BENCHMARK(BM_FindText)->Unit(benchmark::kMillisecond);

// "Me??cape-hit": the planted text with two bytes left open.
void BM_FindHexWildcard(benchmark::State& state) {
    // Twelve bytes: two fixed, two open, then the eight of "cape-hit". The open bytes must not let
    // in further matches, because Find expects the same number of hits as for the plain text.
    Find(state, PatternKind::Hex, "4d 65 ?? ?? 63 61 70 65 2d 68 69 74");
}
BENCHMARK(BM_FindHexWildcard)->Unit(benchmark::kMillisecond);

} // namespace
