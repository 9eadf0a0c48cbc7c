// The Find window while a search streams its hits in: a search of the helper's filler for a
// byte it holds once in every 256 bytes, over the first 26 MB of it (106,483 hits) or all
// 256 MB (1,048,477), with the window and the main dialog on show. What counts is how long the
// window thread is away from its events: the longest event pass while the hits come in, as a
// counter (a person notices a window that does not answer for more than about 50 ms).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/address_text.h"
#include "app/find_dialog.h"
#include "app/main_dialog.h"
#include "bench/bench_application.h"
#include "bench/loaded_helper.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/resources.h"
#include "res/memscape_resources.h"
#include "res/resource_ids.h"
#include "tests/helpers/helper_layout.h"

namespace {

void Check(CFindDialog& find, int id) {
    find.GetDlgItem(id)->SendMessage(BM_SETCHECK, BST_CHECKED);
}

// The main dialog made and showing the helper's search window; false (skipped, saying why)
// when it cannot be.
bool ShowHelper(benchmark::State& state, CMainDialog& dialog) {
    EnsureApplication();
    AfxSetResourceTable(&MemscapeResources());
    LoadedHelper* helper = HelperOrSkip(state, {"--search-region", "256"});
    if (helper == nullptr)
        return false;
    if (!dialog.Create(IDD_MEMSCAPE_DIALOG)) {
        state.SkipWithError("the main dialog cannot be made");
        return false;
    }
    const LONG row =
        dialog.m_processTable.FindProcessRow(static_cast<DWORD>(helper->process.Pid()));
    if (row < 0 || dialog.SelectProcess(row) != 0) {
        state.SkipWithError("the helper is not in the dialog's table");
        return false;
    }
    dialog.ShowAddressWindow(HELPER_SEARCH_WINDOW);
    return true;
}

void BM_FindWindowStreamsHits(benchmark::State& state) {
    const ULONGLONG streamed = static_cast<ULONGLONG>(state.range(0)) << 20;
    CMainDialog dialog;
    if (!ShowHelper(state, dialog))
        return;
    CFindDialog find(dialog.Document(), &dialog);
    find.Open();
    QApplication::processEvents();
    // 8-bit integers, in the range of the helper's search region asked for.
    for (int id : {IDC_FIND_INTEGER, IDC_FIND_WIDTH8, IDC_FIND_IN_RANGE})
        Check(find, id);
    for (int id : {IDC_FIND_TEXT, IDC_FIND_WIDTH32, IDC_FIND_IN_WINDOW})
        find.GetDlgItem(id)->SendMessage(BM_SETCHECK, BST_UNCHECKED);
    find.GetDlgItem(IDC_FIND_PATTERN)->SetWindowText("0x55");
    find.GetDlgItem(IDC_FIND_RANGE_LOW)
        ->SetWindowText(FullAddressText(HELPER_SEARCH_WINDOW).c_str());
    find.GetDlgItem(IDC_FIND_RANGE_HIGH)
        ->SetWindowText(FullAddressText(HELPER_SEARCH_WINDOW + streamed).c_str());

    using Clock = std::chrono::steady_clock;
    double longest = 0;
    std::size_t passes = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        find.GetDlgItem(IDC_FIND_START)->SendMessage(BM_CLICK);
        if (!find.IsSearching()) {
            state.SkipWithError(("the search did not start: " + find.StatusText()).c_str());
            break;
        }
        // Every pass until the search has ended and its end is shown.
        bool searching = true;
        while (searching) {
            searching = find.IsSearching();
            const Clock::time_point start = Clock::now();
            QApplication::processEvents(QEventLoop::AllEvents);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            longest = std::max(longest, ms);
            ++passes;
        }
        hits = find.Hits().Count();
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["longest_event_pass_ms"] = longest;
    state.counters["event_passes"] =
        benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
    find.DestroyWindow();
    dialog.DestroyWindow();
}
BENCHMARK(BM_FindWindowStreamsHits)->Arg(26)->Arg(256)->Unit(benchmark::kMillisecond);

// The same for every aligned 32-bit value of the 256 MB kept and narrowed (Unchanged: all stay,
// kept as a snapshot), in the window (0) or in Whole Process (1): the map marks the 65,536
// pages with a value left after each.
void BM_FindWindowMarksEveryValue(benchmark::State& state) {
    CMainDialog dialog;
    if (!ShowHelper(state, dialog))
        return;
    dialog.Document().ShowWhole(state.range(0) != 0);
    CFindDialog find(dialog.Document(), &dialog);
    find.Open();
    QApplication::processEvents();
    for (int id : {IDC_FIND_INTEGER, IDC_FIND_UNSIGNED, IDC_FIND_ALIGNED, IDC_FIND_UNKNOWN,
                   IDC_FIND_IN_RANGE, IDC_FIND_UNCHANGED})
        Check(find, id);
    for (int id : {IDC_FIND_TEXT, IDC_FIND_IN_WINDOW, IDC_FIND_CHANGED})
        find.GetDlgItem(id)->SendMessage(BM_SETCHECK, BST_UNCHECKED);
    find.GetDlgItem(IDC_FIND_RANGE_LOW)
        ->SetWindowText(FullAddressText(HELPER_SEARCH_WINDOW).c_str());
    find.GetDlgItem(IDC_FIND_RANGE_HIGH)
        ->SetWindowText(FullAddressText(HELPER_SEARCH_WINDOW + (ULONGLONG{256} << 20)).c_str());

    using Clock = std::chrono::steady_clock;
    double longest = 0;
    // Every event pass until the job has ended and its end is shown.
    const auto passUntilDone = [&](auto running) {
        for (bool more = true; more;) {
            more = running();
            const Clock::time_point start = Clock::now();
            QApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    };
    for (auto _ : state) {
        find.GetDlgItem(IDC_FIND_START)->SendMessage(BM_CLICK);
        passUntilDone([&] { return find.IsSearching(); });
        find.GetDlgItem(IDC_FIND_NARROW)->SendMessage(BM_CLICK);
        if (!find.IsNarrowing()) {
            state.SkipWithError(("the pass did not start: " + find.StatusText()).c_str());
            break;
        }
        passUntilDone([&] { return find.IsNarrowing(); });
    }
    state.counters["marked_pages"] =
        static_cast<double>(dialog.m_addressMap.GetMarkedPages().size());
    state.counters["longest_event_pass_ms"] = longest;
    find.DestroyWindow();
    dialog.DestroyWindow();
}
BENCHMARK(BM_FindWindowMarksEveryValue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
