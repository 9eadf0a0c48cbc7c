// Loading a process into the address map next to filling two pictures of the same
// size, and repainting the control next to copying one client-sized buffer.
#include "inventory/process_table.h"
#include "loaded_helper.h"
#include "map/address_map.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/bench_application.h"
#include "ui_test_support.h"
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

// The process's peak resident set in megabytes.
double PeakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

void BM_LoadProcess(benchmark::State& state) {
    EnsureApplication();
    LoadedHelper* found = HelperOrSkip(state);
    if (!found) {
        return;
    }
    LoadedHelper& helper = *found;
    CAddressMap map;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.LoadProcess(&helper.table, helper.index));
    }
    // Every load after the first frees the old pictures before making new ones.
    state.counters["peak_MB"] = PeakResidentMegabytes();
}
BENCHMARK(BM_LoadProcess)->Unit(benchmark::kMillisecond);

// A first load: a new map, whose pictures have no memory kept to reuse.
void BM_LoadProcessFirst(benchmark::State& state) {
    EnsureApplication();
    LoadedHelper* found = HelperOrSkip(state);
    if (!found) {
        return;
    }
    LoadedHelper& helper = *found;
    std::optional<CAddressMap> map;
    for (auto _ : state) {
        state.PauseTiming();
        // Tearing the last map down (its memory with it) is not part of the load.
        map.reset();
        map.emplace();
        state.ResumeTiming();
        benchmark::DoNotOptimize(map->LoadProcess(&helper.table, helper.index));
    }
    state.counters["peak_MB"] = PeakResidentMegabytes();
}
BENCHMARK(BM_LoadProcessFirst)->Unit(benchmark::kMillisecond);

void BM_DrawView(benchmark::State& state) {
    EnsureApplication();
    LoadedHelper* found = HelperOrSkip(state);
    if (!found) {
        return;
    }
    LoadedHelper& helper = *found;
    static const float zooms[] = {1.0f, 0.125f, 0.03125f};
    CWnd parent;
    parent.Create(nullptr, "bench", 0, CRect(0, 0, 600, 400), nullptr, 0);
    CAddressMap map;
    map.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 400), &parent, 1002);
    parent.ShowWindow(SW_SHOW);
    map.LoadProcess(&helper.table, helper.index);
    map.SetZoom(zooms[state.range(0)]);
    QWidget* widget = ui_test::WidgetOf(map);
    // Rendering sends the control the same paint event that the screen would.
    QImage target(600, 400, QImage::Format_RGB32);
    for (auto _ : state) {
        widget->render(&target);
        benchmark::ClobberMemory();
    }
    state.SetLabel("zoom " + std::to_string(zooms[state.range(0)]));
}
BENCHMARK(BM_DrawView)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace
