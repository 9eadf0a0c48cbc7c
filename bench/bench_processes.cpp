// The process table (every process's identity and smaps_rollup, summed by process) against its
// floor: reading every process's smaps_rollup once into a buffer.
#include "inventory/process_size_table.h"
#include "inventory/process_sizes.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Each timed pass reads the machine's sizes afresh, builds a new table from them and takes its
// totals, so setting up and tearing down both objects is part of the measured time.
void BM_ProcessTable(benchmark::State& state) {
    std::size_t rows = 0;
    for (auto _ : state) {
        MachineSizes machine;
        ReadMachineSizes(&machine);
        CProcessSizeTable table;
        table.SetMachine(std::move(machine));
        // Overwritten on every pass, so the counter reports the last pass's rows, not a sum.
        rows = table.RowCount();
        benchmark::DoNotOptimize(table.Totals());
    }
    state.counters["processes"] = static_cast<double>(rows);
}
BENCHMARK(BM_ProcessTable)->Unit(benchmark::kMillisecond);

void BM_ReadRollups(benchmark::State& state) {
    char buffer[8192];
    std::size_t read = 0;
    for (auto _ : state) {
        // Starting again from zero keeps the counter at one pass's files.
        read = 0;
        DIR* proc = opendir("/proc");
        while (const dirent* entry = readdir(proc)) {
            // Names such as "self" and "meminfo" are passed over; the cast is needed because
            // isdigit is undefined for negative char values.
            if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) {
                continue;
            }
            const std::string path = std::string("/proc/") + entry->d_name + "/smaps_rollup";
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            // A process may exit after readdir returned its name; its failed open is left
            // uncounted.
            if (fd >= 0) {
                // The comparison adds 1 or 0, so this counts files that gave data, not bytes.
                read += ::read(fd, buffer, sizeof buffer) > 0;
                close(fd);
            }
        }
        closedir(proc);
        benchmark::DoNotOptimize(read);
    }
    state.counters["processes"] = static_cast<double>(read);
}
BENCHMARK(BM_ReadRollups)->Unit(benchmark::kMillisecond);

} // namespace
