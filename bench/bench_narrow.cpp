// Narrowing next to its floors: re-reading a million hits of the gigabyte helper (keeping
// those that changed) beside reading the same runs with plain process_vm_readv, and the first
// pass without a known value (every aligned 32-bit value of the 256 MB search region) beside
// reading the same memory, with the memory the snapshot keeps.
#include "bench/loaded_helper.h"
#include "inventory/narrowing.h"
#include "tests/helpers/helper_layout.h"

#include <benchmark/benchmark.h>

#include <sys/uio.h>

#include <string>
#include <vector>

namespace {

constexpr std::size_t kHits = 1000000;
constexpr ULONGLONG kHitGap = 512;

// The million hits: one each 512 bytes of the pages the helper wrote (16 pages of each 32),
// with half of the values kept different from what the memory holds, so that half change.
struct NarrowSetup {
    CMemoryReader reader;
    HitList hits;
};

NarrowSetup* NarrowSetupOrSkip(benchmark::State& state) {
    LoadedHelper* helper = HelperOrSkip(state, {"--gigabyte"});
    if (helper == nullptr)
        return nullptr;
    static NarrowSetup setup;
    static const bool ready = [helper] {
        if (setup.reader.Open(helper->table, helper->index) != 0)
            return false;
        setup.hits.type = {ValueKind::Unsigned, 4, false};
        const ULONGLONG run = ULONGLONG{HELPER_GIGABYTE_RUN} * HELPER_PAGE_SIZE;
        for (ULONGLONG base = HELPER_GIGABYTE_BASE; setup.hits.Count() < kHits; base += 2 * run) {
            for (ULONGLONG at = base; at < base + run && setup.hits.Count() < kHits; at += kHitGap)
                setup.hits.addresses.push_back(at);
        }
        setup.hits.values.resize(kHits * 4);
        for (std::size_t i = 0; i < kHits; ++i) {
            setup.reader.Read(setup.hits.addresses[i], setup.hits.values.data() + 4 * i, 4);
            setup.hits.values[4 * i] ^= static_cast<std::uint8_t>(i % 2);
        }
        return true;
    }();
    if (!ready) {
        state.SkipWithError("the gigabyte helper cannot be read");
        return nullptr;
    }
    return &setup;
}

void BM_Narrow(benchmark::State& state) {
    NarrowSetup* setup = NarrowSetupOrSkip(state);
    if (setup == nullptr)
        return;
    NarrowRule rule;
    MakeNarrowRule(setup->hits.type, NarrowTest::Changed, "", "", std::nullopt, &rule);
    std::size_t kept = 0;
    const NarrowPass pass{setup->hits, nullptr};
    for (auto _ : state) {
        const NarrowOutcome outcome = Narrow(setup->reader, pass, rule);
        kept = outcome.kept.Count();
    }
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["runs"] = static_cast<double>(HitRuns(setup->hits).size());
}
BENCHMARK(BM_Narrow)->Unit(benchmark::kMillisecond);

// The floor: the same runs, each one process_vm_readv into one buffer, nothing compared.
void BM_ReadRawHits(benchmark::State& state) {
    NarrowSetup* setup = NarrowSetupOrSkip(state);
    if (setup == nullptr)
        return;
    const std::vector<HitRun> runs = HitRuns(setup->hits);
    const pid_t pid = TheHelper({"--gigabyte"}).process.Pid();
    std::vector<char> buffer(kSearchChunkSize);
    for (auto _ : state) {
        std::size_t read = 0;
        for (const HitRun& run : runs) {
            const std::size_t size = run.end - run.start;
            const iovec local{buffer.data(), size};
            const iovec remote{reinterpret_cast<void*>(run.start), size};
            const ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
            read += got > 0 ? static_cast<std::size_t>(got) : 0;
            benchmark::DoNotOptimize(buffer.data());
        }
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadRawHits)->Unit(benchmark::kMillisecond);

constexpr ULONGLONG kRegion = ULONGLONG{256} << 20;

// The reader opened on the helper, and the writable memory of its 256 MB region; false
// (skipped, saying why) when it cannot be.
bool OpenRegion(benchmark::State& state, CMemoryReader& reader, std::vector<SearchRange>* scope) {
    LoadedHelper* helper = HelperOrSkip(state, {"--search-region", "256"});
    if (helper == nullptr)
        return false;
    RegionList regions;
    if (helper->table.ListRegions(helper->index, &regions) != 0 ||
        reader.Open(helper->table, helper->index) != 0) {
        state.SkipWithError("the helper cannot be read");
        return false;
    }
    *scope = SearchScope(regions, HELPER_SEARCH_WINDOW, HELPER_SEARCH_WINDOW + kRegion, true);
    return true;
}

void BM_FindUnknownFirstPass(benchmark::State& state) {
    CMemoryReader reader;
    std::vector<SearchRange> scope;
    if (!OpenRegion(state, reader, &scope))
        return;
    std::size_t memory = 0;
    std::size_t values = 0;
    for (auto _ : state) {
        const SnapshotOutcome outcome =
            TakeValueSnapshot(reader, scope, {ValueKind::Unsigned, 4, false}, 4);
        memory = outcome.snapshot->MemoryBytes();
        values = outcome.snapshot->Count();
    }
    // What it holds beside the values kept (4 bytes each).
    state.counters["memory/values"] = static_cast<double>(memory) / static_cast<double>(4 * values);
    state.counters["values"] = static_cast<double>(values);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ScopeSize(scope)));
}
BENCHMARK(BM_FindUnknownFirstPass)->Unit(benchmark::kMillisecond);

// The map's pages of a pass from a snapshot of the same 256 MB, half of its pages emptied:
// the work a pass adds for its marks, beside the pass's reading of the memory.
void BM_SnapshotPages(benchmark::State& state) {
    CMemoryReader reader;
    std::vector<SearchRange> scope;
    if (!OpenRegion(state, reader, &scope))
        return;
    const ValueType type{ValueKind::Unsigned, 4, false};
    const SnapshotOutcome before = TakeValueSnapshot(reader, scope, type, 4);
    CValueSnapshot after(type, 4, before.snapshot->PageSize());
    for (const CValueSnapshot::Segment& old : before.snapshot->Segments()) {
        CValueSnapshot::Segment segment;
        segment.start = old.start;
        segment.slotCount = old.slotCount;
        segment.alive = old.alive;
        // Every other page's values go; one value is left of the others.
        const std::size_t perPage = before.snapshot->PageSize() / 4;
        for (std::size_t word = 0; word < segment.alive.size(); ++word)
            segment.alive[word] = (word * 64 / perPage) % 2 == 0 && word % (perPage / 64) == 0;
        after.Segments().push_back(std::move(segment));
    }
    std::size_t emptied = 0;
    for (auto _ : state) {
        emptied = after.FindPages(before.snapshot.get()).size();
        benchmark::DoNotOptimize(after.Pages().data());
    }
    state.counters["pages left"] = static_cast<double>(after.Pages().size());
    state.counters["pages emptied"] = static_cast<double>(emptied);
}
BENCHMARK(BM_SnapshotPages)->Unit(benchmark::kMillisecond);

} // namespace
