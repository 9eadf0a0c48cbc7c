// Snapshots of a helper with 512 MB readable (the argument of each benchmark), next to what
// they cannot do without: reading the same bytes through the same reader in the same chunks,
// and hashing that many bytes page by page from a chunk-sized buffer, as a snapshot hashes
// each chunk while it is in the cache. The comparison of two snapshots, 1% of pages apart,
// and the memory a snapshot keeps (a counter of BM_Snapshot).
#include "inventory/snapshot_compare.h"
#include "inventory/snapshot_job.h"
#include "loaded_helper.h"
#include "tests/helpers/helper_layout.h"

#include <benchmark/benchmark.h>

#include <string>
#include <sys/uio.h>
#include <vector>
#include <xxhash.h>

namespace {

constexpr unsigned kMegabytes = 512;

// The helper with its snapshot fixture and a large region, started once.
LoadedHelper* SnapshotHelperOrSkip(benchmark::State& state) {
    LoadedHelper* helper = HelperOrSkip(state, {"--snapshot-area", std::to_string(kMegabytes)});
    if (helper == nullptr) {
        return nullptr;
    }
    // The first reading of memory the helper has just filled costs more than any later one,
    // for the floors as for the snapshot: it is made once, before any is timed.
    static const bool warm = [helper] {
        CSnapshotJob job;
        Snapshot first;
        return job.Prepare(helper->table, helper->index) == 0 && job.Run(&first);
    }();
    if (!warm) {
        state.SkipWithError("the helper's snapshot area cannot be read");
        return nullptr;
    }
    return helper;
}

Snapshot Take(LoadedHelper& helper) {
    CSnapshotJob job;
    Snapshot snapshot;
    if (job.Prepare(helper.table, helper.index) == 0) {
        job.Run(&snapshot);
    }
    return snapshot;
}

void BM_Snapshot(benchmark::State& state) {
    LoadedHelper* helper = SnapshotHelperOrSkip(state);
    if (!helper) {
        return;
    }
    Snapshot snapshot;
    for (auto _ : state) {
        snapshot = Take(*helper);
        benchmark::DoNotOptimize(snapshot.hashes.data());
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * snapshot.PageCount() * snapshot.pageSize));
    state.counters["pages"] = static_cast<double>(snapshot.PageCount());
    state.counters["kept_bytes"] = static_cast<double>(snapshot.MemoryBytes());
}
BENCHMARK(BM_Snapshot)->Arg(kMegabytes)->Unit(benchmark::kMillisecond);

void BM_ReadRegions(benchmark::State& state) {
    LoadedHelper* helper = SnapshotHelperOrSkip(state);
    if (!helper) {
        return;
    }
    RegionList regions;
    helper->table.ListRegions(helper->index, &regions);
    CMemoryReader reader;
    reader.Open(helper->table, helper->index);
    std::vector<BYTE> buffer(kSnapshotChunkSize);
    ULONGLONG read = 0;
    for (auto _ : state) {
        read = 0;
        for (const Region& region : regions.regions) {
            if (!SnapshotReads(region)) {
                continue;
            }
            for (ULONGLONG at = region.start; at < region.end;) {
                const SIZE_T size =
                    static_cast<SIZE_T>(std::min<ULONGLONG>(buffer.size(), region.end - at));
                const SIZE_T got = reader.Read(at, buffer.data(), size);
                read += got;
                at += got < size ? (got / HELPER_PAGE_SIZE + 1) * HELPER_PAGE_SIZE : size;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * read));
}
BENCHMARK(BM_ReadRegions)->Arg(kMegabytes)->Unit(benchmark::kMillisecond);

// The floor that uses no code of the program: process_vm_readv of the same regions in chunks
// of 1 MB, past a page that fails, with the XXH3 hash of each page read (the argument 1), or
// without (0).
void ReadRaw(benchmark::State& state, bool hash) {
    LoadedHelper* helper = SnapshotHelperOrSkip(state);
    if (!helper) {
        return;
    }
    RegionList regions;
    helper->table.ListRegions(helper->index, &regions);
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<char> buffer(kChunk);
    const pid_t pid = helper->process.Pid();
    ULONGLONG read = 0;
    for (auto _ : state) {
        read = 0;
        std::uint64_t sum = 0;
        for (const Region& region : regions.regions) {
            if (region.access[0] != 'r') {
                continue;
            }
            for (ULONGLONG at = region.start; at < region.end;) {
                const std::size_t want = std::min<ULONGLONG>(kChunk, region.end - at);
                const iovec local{buffer.data(), want};
                const iovec remote{reinterpret_cast<void*>(at), want};
                const ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
                const std::size_t copied = got > 0 ? static_cast<std::size_t>(got) : 0;
                for (std::size_t p = 0; hash && p + HELPER_PAGE_SIZE <= copied;
                     p += HELPER_PAGE_SIZE) {
                    sum += XXH3_64bits(buffer.data() + p, HELPER_PAGE_SIZE);
                }
                read += copied;
                at += copied < want ? (copied / HELPER_PAGE_SIZE + 1) * HELPER_PAGE_SIZE : want;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * read));
}

void BM_ReadRaw(benchmark::State& state) {
    ReadRaw(state, false);
}
BENCHMARK(BM_ReadRaw)->Arg(kMegabytes)->Unit(benchmark::kMillisecond);

void BM_ReadRawHash(benchmark::State& state) {
    ReadRaw(state, true);
}
BENCHMARK(BM_ReadRawHash)->Arg(kMegabytes)->Unit(benchmark::kMillisecond);

void BM_HashPages(benchmark::State& state) {
    LoadedHelper* helper = SnapshotHelperOrSkip(state);
    if (!helper) {
        return;
    }
    RegionList regions;
    helper->table.ListRegions(helper->index, &regions);
    const ULONGLONG total = SnapshotBytes(regions);
    std::vector<BYTE> chunk(kSnapshotChunkSize);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = static_cast<BYTE>(i * 7 + i / HELPER_PAGE_SIZE);
    }
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (ULONGLONG done = 0; done < total; done += HELPER_PAGE_SIZE) {
            sum += HashPage(chunk.data() + done % chunk.size(), HELPER_PAGE_SIZE);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_HashPages)->Arg(kMegabytes)->Unit(benchmark::kMillisecond);

void BM_Compare(benchmark::State& state) {
    LoadedHelper* helper = SnapshotHelperOrSkip(state);
    if (!helper) {
        return;
    }
    const Snapshot before = Take(*helper);
    if (!helper->process.Tell("write", "written")) {
        state.SkipWithError("the helper did not write its pages");
        return;
    }
    const Snapshot after = Take(*helper);
    SnapshotComparison comparison;
    std::string why;
    for (auto _ : state) {
        CompareSnapshots(before, after, &comparison, &why);
        benchmark::DoNotOptimize(comparison.runs.data());
    }
    state.counters["written"] = static_cast<double>(comparison.Count(PageChange::ContentsChanged));
    state.counters["pages"] = static_cast<double>(after.PageCount());
}
BENCHMARK(BM_Compare)->Arg(kMegabytes)->Unit(benchmark::kMillisecond);

} // namespace
