// Where pages live, on a helper with 1 GB mapped of which half is written: reading residency
// next to reading the same pagemap ranges with one pread each, one watch tick next to a load
// (bench_map.cpp), and saving the map as a PNG.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/main_dialog.h"
#include "app/map_file.h"
#include "bench/bench_application.h"
#include "bench/loaded_helper.h"
#include "platform/ui/resources.h"
#include "res/memscape_resources.h"
#include "res/resource_ids.h"
#include "tests/helpers/helper_layout.h"

namespace {

const std::vector<std::string> kGigabyte{"--gigabyte"};

// The committed stretches of window 0, as whole runs of touching mappings, in pages.
std::vector<std::pair<std::uint64_t, std::uint64_t>> CommittedStretches(DWORD pid) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> stretches;
    HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
    std::vector<PROCESS_MAPPING> mappings;
    ULONGLONG top = 0;
    if (handle != nullptr && EnumProcessMappings(handle, &mappings, &top)) {
        for (const PROCESS_MAPPING& m : mappings) {
            if (m.State != MEM_COMMIT || m.Start >= 0x100000000ULL)
                continue;
            const std::uint64_t end = std::min<std::uint64_t>(m.End, 0x100000000ULL);
            if (!stretches.empty() && stretches.back().second == m.Start / 4096)
                stretches.back().second = end / 4096;
            else
                stretches.emplace_back(m.Start / 4096, end / 4096);
        }
    }
    if (handle != nullptr)
        CloseHandle(handle);
    return stretches;
}

void BM_ReadPagemap(benchmark::State& state) {
    LoadedHelper* helper = HelperOrSkip(state, kGigabyte);
    if (helper == nullptr)
        return;
    const auto pid = static_cast<DWORD>(helper->process.Pid());
    const auto stretches = CommittedStretches(pid);
    const std::string path = "/proc/" + std::to_string(pid) + "/pagemap";
    std::vector<std::uint64_t> buffer(0x100000);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        for (const auto& [first, end] : stretches) {
            benchmark::DoNotOptimize(
                ::pread(fd, buffer.data(), (end - first) * 8, static_cast<off_t>(first * 8)));
        }
        ::close(fd);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadPagemap)->Unit(benchmark::kMillisecond);

void BM_ReadResidency(benchmark::State& state) {
    LoadedHelper* helper = HelperOrSkip(state, kGigabyte);
    if (helper == nullptr)
        return;
    std::vector<BYTE> residency(helper->table.GetPageCount());
    for (auto _ : state) {
        benchmark::DoNotOptimize(helper->table.ReadResidency(helper->index, residency.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadResidency)->Unit(benchmark::kMillisecond);

// The main dialog showing the gigabyte helper in residency colours.
struct ShownHelper {
    CMainDialog dialog;
    DWORD pid = 0;
    bool shown = false;

    explicit ShownHelper(LoadedHelper& helper) {
        EnsureApplication();
        AfxSetResourceTable(&MemscapeResources());
        if (!dialog.Create(IDD_MEMSCAPE_DIALOG))
            return;
        pid = static_cast<DWORD>(helper.process.Pid());
        if (const LONG row = dialog.m_processTable.FindProcessRow(pid); row >= 0) {
            dialog.SetColourByResidency(true);
            shown = dialog.SelectProcess(row) == 0;
        }
    }
    ~ShownHelper() { dialog.DestroyWindow(); }
};

// The gigabyte helper shown, or null after marking the benchmark as failed.
std::unique_ptr<ShownHelper> ShownOrSkip(benchmark::State& state) {
    LoadedHelper* helper = HelperOrSkip(state, kGigabyte);
    if (helper == nullptr)
        return nullptr;
    auto shown = std::make_unique<ShownHelper>(*helper);
    if (!shown->shown) {
        state.SkipWithError("the helper cannot be shown");
        return nullptr;
    }
    return shown;
}

// Ticks as the watch makes them: the reading (the worker's part) and taking it in (the
// window's). Every other tick flip(reading, page) makes 1% of the helper's gigabyte (every
// hundredth page) read otherwise than the last tick showed, so that each tick paints 1% of its
// pages again.
template <typename Flip>
void WatchTicks(benchmark::State& state, ShownHelper& shown, WindowReading& reading, Flip flip) {
    const DWORD pages = shown.dialog.m_addressMap.GetPageCount();
    const DWORD first = HELPER_GIGABYTE_BASE / 4096;
    bool flipping = false;
    DWORD changed = 0;
    for (auto _ : state) {
        CProcessTable::ReadWindow(shown.pid, 0, pages, &reading);
        state.PauseTiming();
        flipping = !flipping;
        if (flipping) {
            for (DWORD page = first; page < first + HELPER_GIGABYTE_PAGES; page += 100)
                flip(reading, page);
        }
        state.ResumeTiming();
        changed = shown.dialog.ApplyReading(reading);
    }
    state.counters["changed_pages"] = changed;
}

// In residency colours: written pages read as not written and the other way.
void BM_WatchTick(benchmark::State& state) {
    const std::unique_ptr<ShownHelper> found = ShownOrSkip(state);
    if (!found)
        return;
    WindowReading reading;
    WatchTicks(state, *found, reading, [](WindowReading& read, DWORD page) {
        read.residency[page] = read.residency[page] == PAGE_RESIDENCY_EXCLUSIVE
                                   ? PAGE_RESIDENCY_NOT_PRESENT
                                   : PAGE_RESIDENCY_EXCLUSIVE;
    });
}
BENCHMARK(BM_WatchTick)->Unit(benchmark::kMillisecond);

// The same tick in Kernel Lists colours: the reading asks for the frames of the pages (their
// flags and counts) in place of their residency, and the swatches are compared; active pages
// read as inactive and the other way.
void BM_WatchTickFrames(benchmark::State& state) {
    const std::unique_ptr<ShownHelper> found = ShownOrSkip(state);
    if (!found)
        return;
    found->dialog.SetColourByFrames(FrameColours::Lists);
    WindowReading reading;
    reading.framesWhat = found->dialog.Document().FramesWanted();
    WatchTicks(state, *found, reading, [](WindowReading& read, DWORD page) {
        read.frames[page].KernelFlags ^= KpfBit(KPF_ACTIVE);
    });
}
BENCHMARK(BM_WatchTickFrames)->Unit(benchmark::kMillisecond);

void BM_SaveMap(benchmark::State& state) {
    const std::unique_ptr<ShownHelper> found = ShownOrSkip(state);
    if (!found)
        return;
    ShownHelper& shown = *found;
    char folder[] = "/tmp/memscape-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/map.png";
    std::string error;
    for (auto _ : state) {
        if (!shown.dialog.SaveMapTo(path, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    ::unlink(path.c_str());
    ::rmdir(folder);
}
BENCHMARK(BM_SaveMap)->Unit(benchmark::kMillisecond);

} // namespace
