// The region table of a helper with 1,000 mappings, next to the least work it needs: reading
// the process's smaps once into a buffer.
#include "inventory/region_table.h"
#include "loaded_helper.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr int kMappings = 1000;

// The helper with its mappings, started once for the whole run.
LoadedHelper* ManyMappingsOrSkip(benchmark::State& state) {
    return HelperOrSkip(state, {"--only-mappings", std::to_string(kMappings)});
}

void BM_RegionTable(benchmark::State& state) {
    LoadedHelper* helper = ManyMappingsOrSkip(state);
    if (helper == nullptr) {
        return;
    }
    for (auto _ : state) {
        CRegionTable regions;
        benchmark::DoNotOptimize(regions.Load(helper->table, helper->index));
        benchmark::DoNotOptimize(regions.Totals());
    }
}
BENCHMARK(BM_RegionTable)->Unit(benchmark::kMillisecond);

void BM_ReadSmaps(benchmark::State& state) {
    LoadedHelper* helper = ManyMappingsOrSkip(state);
    if (helper == nullptr) {
        return;
    }
    const std::string path = "/proc/" + std::to_string(helper->process.Pid()) + "/smaps";
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t total = 0;
        for (;;) {
            if (buffer.size() - total < 65536) {
                buffer.resize(buffer.size() * 2);
            }
            const ssize_t got = ::read(fd, buffer.data() + total, buffer.size() - total);
            if (got <= 0) {
                break;
            }
            total += static_cast<std::size_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadSmaps)->Unit(benchmark::kMillisecond);

} // namespace
