// The region table of a helper with 1,000 mappings, next to the least work it needs: reading
// the process's smaps once into a buffer.
#include "inventory/process_table.h"
#include "inventory/region_table.h"
#include "tests/helpers/helper_process.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kMappings = 1000;

struct ManyMappings {
    HelperProcess process;
    CProcessTable table;
    bool ready = false;
};

// Started once for the whole run.
ManyMappings* HelperOrSkip(benchmark::State& state) {
    static ManyMappings helper;
    static bool started = false;
    if (!started) {
        started = true;
        if (helper.process.Start(HelperProgram(HelperBits::k64),
                                 {"--only-mappings", std::to_string(kMappings)})) {
            helper.table.RefreshOne(static_cast<DWORD>(helper.process.Pid()));
            helper.ready = helper.table.m_processCount == 1;
        } else {
            std::fprintf(stderr, "helper: %s\n", helper.process.Error().c_str());
        }
    }
    if (!helper.ready) {
        state.SkipWithError("the helper process did not start");
        return nullptr;
    }
    return &helper;
}

void BM_RegionTable(benchmark::State& state) {
    ManyMappings* helper = HelperOrSkip(state);
    if (helper == nullptr) {
        return;
    }
    for (auto _ : state) {
        CRegionTable regions;
        benchmark::DoNotOptimize(regions.Load(helper->table, 0));
        benchmark::DoNotOptimize(regions.Totals());
    }
}
BENCHMARK(BM_RegionTable)->Unit(benchmark::kMillisecond);

void BM_ReadSmaps(benchmark::State& state) {
    ManyMappings* helper = HelperOrSkip(state);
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
