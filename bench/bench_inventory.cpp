// The process table on this machine's processes and on the helper program, each
// next to the least work the same job needs: reading /proc, writing the array,
// one plain read.
#include "inventory/process_table.h"
#include "loaded_helper.h"
#include "tests/helpers/helper_layout.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads a whole /proc file; the bytes read.
std::size_t ReadWhole(const std::string& path, std::vector<char>& buffer) {
    // A process can end between being listed and being opened, so a failed open counts as zero
    // bytes and the caller's walk goes on.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    std::size_t total = 0;
    for (;;) {
        // At least 64 KB is free before each read. An empty buffer first grows to 65536 bytes; if
        // that read brings 4096, only 61440 are left, so the next pass grows it to 65536 * 2 +
        // 65536 = 196608. The buffer never shrinks, so a caller that passes the same one again
        // soon stops paying for allocations.
        if (buffer.size() - total < 65536) {
            buffer.resize(buffer.size() * 2 + 65536);
        }
        const ssize_t got = read(fd, buffer.data() + total, buffer.size() - total);
        // Zero is the end of the file and a negative result is an error. Both end the loop, and
        // the bytes gathered so far still count.
        if (got <= 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    close(fd);
    return total;
}

// The table is built inside the loop, so each pass starts from an empty one and its construction
// and destruction are timed along with the refresh.
void BM_Refresh(benchmark::State& state) {
    for (auto _ : state) {
        CProcessTable table;
        benchmark::DoNotOptimize(table.Refresh());
    }
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

void BM_ProcWalk(benchmark::State& state) {
    // Kept across files and passes, so that growing it is paid for mainly in the first pass and
    // the later ones measure the reading.
    std::vector<char> buffer;
    for (auto _ : state) {
        std::size_t bytes = 0;
        DIR* proc = opendir("/proc");
        while (const dirent* entry = readdir(proc)) {
            // Process directories in /proc are the ones named by a number; entries such as "self"
            // or "meminfo" are passed over. The cast is needed because isdigit is undefined for
            // negative char values.
            if (std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) {
                bytes += ReadWhole(std::string("/proc/") + entry->d_name + "/maps", buffer);
            }
        }
        closedir(proc);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ProcWalk)->Unit(benchmark::kMillisecond);

void BM_Scan(benchmark::State& state) {
    LoadedHelper* found = HelperOrSkip(state);
    if (!found) {
        return;
    }
    LoadedHelper& helper = *found;
    // One entry for each page of the table's window, allocated before the loop so that only the
    // scan is timed.
    std::vector<PageFlags> flags(helper.table.GetPageCount());
    for (auto _ : state) {
        benchmark::DoNotOptimize(helper.table.ScanAddressSpace(helper.index, flags.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMicrosecond);

// The scan that the map loads: the words together with every mapping and its name.
void BM_ScanWithRegions(benchmark::State& state) {
    LoadedHelper* found = HelperOrSkip(state);
    if (!found) {
        return;
    }
    LoadedHelper& helper = *found;
    AddressScan scan;
    scan.words.resize(helper.table.GetPageCount());
    for (auto _ : state) {
        benchmark::DoNotOptimize(helper.table.ScanAddressSpace(helper.index, &scan));
        benchmark::ClobberMemory();
    }
    // Read after the loop, so this is the number of regions that the last scan left behind.
    state.counters["regions"] = static_cast<double>(scan.regions.regions.size());
}
BENCHMARK(BM_ScanWithRegions)->Unit(benchmark::kMicrosecond);

void BM_ReadMaps(benchmark::State& state) {
    LoadedHelper* found = HelperOrSkip(state);
    if (!found) {
        return;
    }
    LoadedHelper& helper = *found;
    const std::string maps = "/proc/" + std::to_string(helper.process.Pid()) + "/maps";
    std::vector<char> buffer;
    // 0x100000 entries are 1,048,576 pages, which at 4096 bytes each span 4 GB.
    std::vector<PageFlags> flags(0x100000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadWhole(maps, buffer));
        // The least it takes to write the four megabytes of words.
        std::memset(flags.data(), PF_FREE, flags.size() * sizeof(PageFlags));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadMaps)->Unit(benchmark::kMicrosecond);

// Listing the windows reads the maps once and walks them.
void BM_ListWindows(benchmark::State& state) {
    LoadedHelper* found = HelperOrSkip(state);
    if (!found) {
        return;
    }
    LoadedHelper& helper = *found;
    std::vector<ULONGLONG> bases;
    for (auto _ : state) {
        benchmark::DoNotOptimize(helper.table.ListAddressWindows(helper.index, &bases));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ListWindows)->Unit(benchmark::kMicrosecond);

// The scan through the helper's window above 4 GB, which holds as much as its lowest.
void BM_ScanWindow(benchmark::State& state) {
    LoadedHelper* found = HelperOrSkip(state);
    if (!found) {
        return;
    }
    LoadedHelper& helper = *found;
    std::vector<PageFlags> flags(helper.table.GetPageCount());
    // The window is a setting of the helper's table, which this function only borrows. It is set
    // before timing starts and put back to 0 after the loop, or later users of the same table
    // would scan the high window.
    helper.table.SetAddressWindow(HELPER_HIGH_WINDOW);
    for (auto _ : state) {
        benchmark::DoNotOptimize(helper.table.ScanAddressSpace(helper.index, flags.data()));
        benchmark::ClobberMemory();
    }
    helper.table.SetAddressWindow(0);
}
BENCHMARK(BM_ScanWindow)->Unit(benchmark::kMicrosecond);

void BM_PageReads(benchmark::State& state) {
    LoadedHelper* found = HelperOrSkip(state);
    if (!found) {
        return;
    }
    LoadedHelper& helper = *found;
    // The address is narrowed to 32 bits, so the first helper region has to lie below 4 GB.
    const DWORD page = static_cast<DWORD>(kHelperRegions[0].address);
    BYTE out[4];
    for (auto _ : state) {
        // One pass reads the whole page four bytes at a time, HELPER_PAGE_SIZE / 4 calls in all:
        // 1024 for a page of 4096 bytes. BM_ReadPage fetches the same page in one call, so the two
        // times compare directly.
        for (DWORD offset = 0; offset < HELPER_PAGE_SIZE; offset += 4) {
            benchmark::DoNotOptimize(helper.table.ReadDword(helper.index, page + offset, out));
        }
    }
}
BENCHMARK(BM_PageReads)->Unit(benchmark::kMicrosecond);

void BM_ReadPage(benchmark::State& state) {
    LoadedHelper* found = HelperOrSkip(state);
    if (!found) {
        return;
    }
    LoadedHelper& helper = *found;
    char page[HELPER_PAGE_SIZE];
    iovec local{page, sizeof(page)};
    // This address belongs to the helper's address space. It is only handed to the kernel and must
    // not be dereferenced in this process.
    iovec remote{reinterpret_cast<void*>(kHelperRegions[0].address), sizeof(page)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(process_vm_readv(helper.process.Pid(), &local, 1, &remote, 1, 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadPage)->Unit(benchmark::kMicrosecond);

} // namespace
