// Whole Process: loading a process into one picture of every mapping, next to loading it
// through its window (BM_LoadProcess, BM_LoadProcessGigabyte); a hit test among 65,000
// mappings; drawing a reduced view.
#include "inventory/process_table.h"
#include "loaded_helper.h"
#include "map/address_map.h"

#include <benchmark/benchmark.h>

#include "bench/bench_application.h"
#include "ui_test_support.h"
#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> kGigabyte = {"--gigabyte"};
// About 8 GB mapped and barely touched, with the helper's own mappings: two pages a cell.
const std::vector<std::string> kHuge = {"--sparse", "8100"};
const std::vector<std::string> kMany = {"--mappings", "64900"};

void LoadWhole(benchmark::State& state, const std::vector<std::string>& options) {
    EnsureApplication();
    LoadedHelper* helper = HelperOrSkip(state, options);
    if (helper == nullptr)
        return;
    CAddressMap map;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            map.LoadWholeProcess(&helper->table, helper->index, CellOrder::Rows));
    if (const WholeLayout* layout = map.GetLayout()) {
        state.counters["side"] = layout->Side();
        state.counters["pages_per_cell"] = static_cast<double>(1u << layout->Shift());
    }
}

void BM_LoadWhole(benchmark::State& state) {
    LoadWhole(state, kGigabyte);
}
BENCHMARK(BM_LoadWhole)->Unit(benchmark::kMillisecond);

void BM_LoadWholeHuge(benchmark::State& state) {
    LoadWhole(state, kHuge);
}
BENCHMARK(BM_LoadWholeHuge)->Unit(benchmark::kMillisecond);

// The gigabyte helper through its window (window 0, which holds the gigabyte).
void BM_LoadProcessGigabyte(benchmark::State& state) {
    EnsureApplication();
    LoadedHelper* helper = HelperOrSkip(state, kGigabyte);
    if (helper == nullptr)
        return;
    CAddressMap map;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.LoadProcess(&helper->table, helper->index));
}
BENCHMARK(BM_LoadProcessGigabyte)->Unit(benchmark::kMillisecond);

// A map control in a window of its own, the process loaded whole.
struct ShownMap {
    CWnd parent;
    CAddressMap map;

    explicit ShownMap(LoadedHelper& helper) {
        parent.Create(nullptr, "bench", 0, CRect(0, 0, 600, 400), nullptr, 0);
        map.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 400), &parent, 1002);
        parent.ShowWindow(SW_SHOW);
        map.LoadWholeProcess(&helper.table, helper.index, CellOrder::Rows);
    }
};

// One hit test and what the cell holds, at points spread over the map.
void BM_WholeHitTest(benchmark::State& state) {
    EnsureApplication();
    LoadedHelper* helper = HelperOrSkip(state, kMany);
    if (helper == nullptr)
        return;
    ShownMap shown(*helper);
    std::vector<POINT> points;
    for (LONG y = 5; y < 400; y += 37) {
        for (LONG x = 105; x < 500; x += 41) {
            POINT point{x, y};
            shown.map.ClientToScreen(&point);
            points.push_back(point);
        }
    }
    std::size_t next = 0;
    ULONGLONG sum = 0;
    for (auto _ : state) {
        const POINT& point = points[next++ % points.size()];
        std::uint32_t cell = 0;
        if (shown.map.HitTestCell(point.x, point.y, &cell))
            sum += shown.map.GetLayout()->Describe(cell).first;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["regions"] =
        static_cast<double>(shown.map.GetLayout()->Regions().regions.size());
    state.counters["side"] = shown.map.GetLayout()->Side();
}
BENCHMARK(BM_WholeHitTest)->Unit(benchmark::kMicrosecond);

// A repaint of the reduced whole picture (every screen pixel over several cells).
void BM_DrawWholeView(benchmark::State& state) {
    EnsureApplication();
    LoadedHelper* helper = HelperOrSkip(state, kMany);
    if (helper == nullptr)
        return;
    ShownMap shown(*helper);
    QWidget* widget = ui_test::WidgetOf(shown.map);
    QImage target(600, 400, QImage::Format_RGB32);
    for (auto _ : state) {
        widget->render(&target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawWholeView)->Unit(benchmark::kMicrosecond);

} // namespace
