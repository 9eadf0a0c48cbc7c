// What the kernel knows of the gigabyte helper's pages: reading their frames (the pagemap, the
// frames' flags and map counts) next to its floor, the pagemap read with one pread a stretch
// (BM_ReadPagemap) plus the flags of the same frames read in the same sorted runs with one
// pread each; and below that the kernel's own cost a frame, as many frames as the helper has
// pages in memory read with one pread from each of its files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/loaded_helper.h"
#include "platform/process/linux_access.h"
#include "platform/process/linux_page_frames.h"

namespace {

const std::vector<std::string> kGigabyte{"--gigabyte"};

// The helper, or null after skipping the benchmark where frames cannot be read.
LoadedHelper* FramesHelperOrSkip(benchmark::State& state) {
    PROCESS_ACCESS_PROBLEM problem;
    GetPageFramesProblem(&problem);
    if (problem.Cause != ACCESS_PROBLEM_NONE) {
        state.SkipWithError("page frames cannot be read by this user");
        return nullptr;
    }
    return HelperOrSkip(state, kGigabyte);
}

void BM_ReadPageFrames(benchmark::State& state) {
    LoadedHelper* helper = FramesHelperOrSkip(state);
    if (helper == nullptr)
        return;
    std::vector<PAGE_FRAME> frames(helper->table.GetPageCount());
    PageFramesFound found;
    for (auto _ : state) {
        benchmark::DoNotOptimize(helper->table.ReadFrames(
            helper->index, PAGE_FRAME_FLAGS | PAGE_FRAME_COUNTS, frames.data(), &found));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadPageFrames)->Unit(benchmark::kMillisecond);

// The frames of the helper's pages in memory in window 0, rising, as its pagemap gives them.
std::vector<std::uint64_t> HelperFrames(DWORD pid, std::uint64_t pages) {
    const std::string path = "/proc/" + std::to_string(pid) + "/pagemap";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::uint64_t> entries(pages);
    std::vector<std::uint64_t> frames;
    if (fd >= 0 && ::pread(fd, entries.data(), pages * 8, 0) == static_cast<ssize_t>(pages * 8)) {
        for (const std::uint64_t entry : entries) {
            if ((entry & kPagemapPresent) != 0 && (entry & kPagemapFrameMask) != 0)
                frames.push_back(entry & kPagemapFrameMask);
        }
    }
    if (fd >= 0)
        ::close(fd);
    std::sort(frames.begin(), frames.end());
    return frames;
}

void BM_ReadKpageflagsRaw(benchmark::State& state) {
    LoadedHelper* helper = FramesHelperOrSkip(state);
    if (helper == nullptr)
        return;
    const std::vector<FrameRun> runs = FrameRunsOf(
        HelperFrames(static_cast<DWORD>(helper->process.Pid()), helper->table.GetPageCount()));
    std::vector<std::uint64_t> words(kFrameRunMost);
    for (auto _ : state) {
        const int fd = ::open(kKpageflagsPath, O_RDONLY | O_CLOEXEC);
        for (const FrameRun& run : runs) {
            benchmark::DoNotOptimize(
                ::pread(fd, words.data(), run.count * 8, static_cast<off_t>(run.first * 8)));
        }
        ::close(fd);
        benchmark::ClobberMemory();
    }
    state.counters["runs"] = static_cast<double>(runs.size());
}
BENCHMARK(BM_ReadKpageflagsRaw)->Unit(benchmark::kMillisecond);

// One pread of as many adjacent frames as the helper has pages in memory, from its lowest
// frame on: what the kernel takes a frame with no request's cost beside it.
void ReadContiguousFrames(benchmark::State& state, const char* path) {
    LoadedHelper* helper = FramesHelperOrSkip(state);
    if (helper == nullptr)
        return;
    const std::vector<std::uint64_t> frames =
        HelperFrames(static_cast<DWORD>(helper->process.Pid()), helper->table.GetPageCount());
    if (frames.empty()) {
        state.SkipWithError("the helper has no frames");
        return;
    }
    std::vector<std::uint64_t> words(frames.size());
    const auto bytes = static_cast<ssize_t>(words.size() * 8);
    for (auto _ : state) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (::pread(fd, words.data(), words.size() * 8, static_cast<off_t>(frames.front() * 8)) !=
            bytes) {
            ::close(fd);
            state.SkipWithError("the frames past the helper's lowest reach past the last");
            break;
        }
        ::close(fd);
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["s_per_frame"] = benchmark::Counter(
        static_cast<double>(frames.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadKpageflagsContiguous(benchmark::State& state) {
    ReadContiguousFrames(state, kKpageflagsPath);
}
BENCHMARK(BM_ReadKpageflagsContiguous)->Unit(benchmark::kMillisecond);

void BM_ReadKpagecountContiguous(benchmark::State& state) {
    ReadContiguousFrames(state, kKpagecountPath);
}
BENCHMARK(BM_ReadKpagecountContiguous)->Unit(benchmark::kMillisecond);

} // namespace
