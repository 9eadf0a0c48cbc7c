// Cores written by gcore of the helpers, shown and searched as processes: loading the
// gigabyte helper's core into the map next to loading the live helper, and searching the
// search helper's core next to reading the same segments' bytes from the file with memmem.
#include "inventory/memory_search.h"
#include "inventory/process_table.h"
#include "loaded_helper.h"
#include "map/address_map.h"
#include "platform/process/core_file.h"
#include "platform/process/core_processes.h"
#include "tests/helpers/core_maker.h"
#include "tests/helpers/helper_layout.h"

#include <benchmark/benchmark.h>

#include "bench/bench_application.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned kSearchMegabytes = 256;
constexpr ULONGLONG kSearchSize = ULONGLONG{kSearchMegabytes} << 20;

// A gcore of a running helper, opened as a process, and its row in a table of its own.
struct CoreOfHelper {
    TempFolder folder;
    std::string path;
    DWORD processId = 0;
    CProcessTable table;
    LONG index = -1;
};

// Writes the core of the helper started with those options, once.
CoreOfHelper* CoreOrSkip(benchmark::State& state, const std::vector<std::string>& options) {
    static std::map<std::vector<std::string>, std::unique_ptr<CoreOfHelper>> made;
    std::unique_ptr<CoreOfHelper>& slot = made[options];
    if (!slot) {
        slot = std::make_unique<CoreOfHelper>();
        LoadedHelper& live = TheHelper(options);
        std::string why;
        if (live.index >= 0) {
            slot->path = WriteGcore(live.process.Pid(), slot->folder, &why);
        }
        if (!slot->path.empty()) {
            slot->processId = OpenCoreProcess(slot->path, &why);
        }
        if (slot->processId != 0) {
            slot->table.RefreshOne(slot->processId);
            slot->index = slot->table.FindProcessRow(slot->processId);
            // The window the live helper is shown through.
            slot->table.SetAddressWindow(live.table.DefaultAddressWindow(live.index));
        }
        if (slot->index < 0) {
            std::fprintf(stderr, "core: %s\n", why.c_str());
        }
    }
    if (slot->index < 0) {
        state.SkipWithError("no core of the helper could be written");
        return nullptr;
    }
    return slot.get();
}

void Load(benchmark::State& state, CProcessTable& table, LONG index) {
    CAddressMap map;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.LoadProcess(&table, index));
    }
}

void BM_LoadCore(benchmark::State& state) {
    EnsureApplication();
    if (CoreOfHelper* core = CoreOrSkip(state, {"--gigabyte"})) {
        Load(state, core->table, core->index);
    }
}
BENCHMARK(BM_LoadCore)->Unit(benchmark::kMillisecond);

// The same helper live, through the same window: the pair of BM_LoadCore.
void BM_LoadGigabyteProcess(benchmark::State& state) {
    EnsureApplication();
    if (LoadedHelper* live = HelperOrSkip(state, {"--gigabyte"})) {
        Load(state, live->table, live->index);
    }
}
BENCHMARK(BM_LoadGigabyteProcess)->Unit(benchmark::kMillisecond);

const std::vector<std::string> kSearchOptions = {"--search-region",
                                                 std::to_string(kSearchMegabytes)};

void BM_FindCore(benchmark::State& state) {
    CoreOfHelper* core = CoreOrSkip(state, kSearchOptions);
    if (core == nullptr) {
        return;
    }
    RegionList regions;
    CMemoryReader reader;
    if (core->table.ListRegions(core->index, &regions) != 0 ||
        reader.Open(core->table, core->index) != 0) {
        state.SkipWithError("the core's regions cannot be read");
        return;
    }
    const std::vector<SearchRange> scope =
        SearchScope(regions, HELPER_SEARCH_WINDOW, HELPER_SEARCH_WINDOW + kSearchSize);
    SearchPattern pattern;
    ParsePattern({PatternKind::Text, HELPER_SEARCH_TEXT, false, 32}, &pattern);
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = SearchMemory(reader, regions, scope, pattern).hits.size();
    }
    if (hits != HELPER_SEARCH_HITS) {
        state.SkipWithError("the search did not find the planted hits");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSearchSize));
}
BENCHMARK(BM_FindCore)->Unit(benchmark::kMillisecond);

// The floor that uses no code of the program: pread of the segments that hold the search
// region from the core file, in chunks of the search's size, with memmem over each chunk.
void BM_ReadCoreRaw(benchmark::State& state) {
    CoreOfHelper* core = CoreOrSkip(state, kSearchOptions);
    if (core == nullptr) {
        return;
    }
    std::string why;
    const auto file = CoreFile::Open(core->path, &why);
    const int fd = ::open(core->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (!file || fd < 0) {
        state.SkipWithError("the core file cannot be read");
        return;
    }
    std::vector<CoreBytes> segments;
    for (const CoreBytes& held : file->Layout().held) {
        if (held.start >= HELPER_SEARCH_WINDOW &&
            held.End() <= HELPER_SEARCH_WINDOW + kSearchSize) {
            segments.push_back(held);
        }
    }
    std::vector<char> buffer(kSearchChunkSize);
    for (auto _ : state) {
        std::size_t hits = 0;
        for (const CoreBytes& held : segments) {
            for (ULONGLONG at = 0; at < held.size; at += kSearchChunkSize) {
                const std::size_t want = std::min<ULONGLONG>(kSearchChunkSize, held.size - at);
                const ssize_t got =
                    ::pread(fd, buffer.data(), want, static_cast<off_t>(held.offset + at));
                const char* bytes = buffer.data();
                const std::size_t size = got > 0 ? static_cast<std::size_t>(got) : 0;
                for (const char* p = bytes; p < bytes + size;) {
                    const void* hit = memmem(p, static_cast<std::size_t>(bytes + size - p),
                                             HELPER_SEARCH_TEXT, HELPER_SEARCH_TEXT_SIZE);
                    if (hit == nullptr) {
                        break;
                    }
                    ++hits;
                    p = static_cast<const char*>(hit) + 1;
                }
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSearchSize));
}
BENCHMARK(BM_ReadCoreRaw)->Unit(benchmark::kMillisecond);

} // namespace
