// A snapshot and a search of a helper with 16 GB mapped and 1 MB of it touched, each next to
// the same on a helper with only that 1 MB mapped (the argument: megabytes mapped): memory
// never touched costs next to nothing to take and to search, and is not touched by either.
#include "inventory/memory_search.h"
#include "inventory/snapshot_job.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

struct SparseHelper {
    HelperProcess process;
    CProcessTable table;
    LONG index = -1;
};

// The helper with that many megabytes mapped, started once for the run.
SparseHelper* SparseHelperOrSkip(benchmark::State& state) {
    static std::map<long, std::unique_ptr<SparseHelper>> helpers;
    const long megabytes = static_cast<long>(state.range(0));
    std::unique_ptr<SparseHelper>& helper = helpers[megabytes];
    if (!helper) {
        helper = std::make_unique<SparseHelper>();
        if (!helper->process.Start(HelperProgram(HelperBits::k64),
                                   {"--sparse", std::to_string(megabytes)})) {
            std::fprintf(stderr, "helper: %s\n", helper->process.Error().c_str());
        } else {
            helper->table.RefreshOne(static_cast<DWORD>(helper->process.Pid()));
            helper->index = helper->table.FindProcessRow(static_cast<DWORD>(helper->process.Pid()));
        }
    }
    if (helper->index < 0) {
        state.SkipWithError("the sparse helper did not start");
        return nullptr;
    }
    return helper.get();
}

void BM_SnapshotSparse(benchmark::State& state) {
    SparseHelper* helper = SparseHelperOrSkip(state);
    if (!helper) {
        return;
    }
    Snapshot snapshot;
    for (auto _ : state) {
        CSnapshotJob job;
        if (job.Prepare(helper->table, helper->index) != 0 || !job.Run(&snapshot)) {
            state.SkipWithError("the snapshot could not be taken");
            return;
        }
        benchmark::DoNotOptimize(snapshot.hashes.data());
    }
    state.counters["pages"] = static_cast<double>(snapshot.PageCount());
}
BENCHMARK(BM_SnapshotSparse)->Arg(16384)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FindSparse(benchmark::State& state) {
    SparseHelper* helper = SparseHelperOrSkip(state);
    if (!helper) {
        return;
    }
    SearchPattern pattern;
    ParsePattern({PatternKind::Text, HELPER_SEARCH_TEXT, false, 32}, &pattern);
    std::size_t hits = 0;
    for (auto _ : state) {
        CMemorySearch search;
        if (search.Prepare(helper->table, helper->index, pattern, true, 0) != 0) {
            state.SkipWithError("the search could not be prepared");
            return;
        }
        hits = search.Run().hits.size();
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_FindSparse)->Arg(16384)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
