// The program's own operations: starting the main dialog with this machine's
// process tree, and dumping one page of the helper into the contents list.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/main_dialog.h"
#include "bench/bench_application.h"
#include "bench/loaded_helper.h"
#include "platform/ui/resources.h"
#include "res/memscape_resources.h"
#include "res/resource_ids.h"
#include "tests/helpers/helper_layout.h"

namespace {

void EnsureProgram() {
    EnsureApplication();
    AfxSetResourceTable(&MemscapeResources());
}

// Made, filled from this machine's processes and shown, then destroyed; pairs
// with BM_Refresh, the part of it that reads the processes.
void BM_StartDialog(benchmark::State& state) {
    EnsureProgram();
    for (auto _ : state) {
        CMainDialog dialog;
        if (!dialog.Create(IDD_MEMSCAPE_DIALOG)) {
            state.SkipWithError("the main dialog cannot be made");
            return;
        }
        QApplication::processEvents();
        dialog.DestroyWindow();
    }
}
BENCHMARK(BM_StartDialog)->Unit(benchmark::kMillisecond);

// The helper's read-write page dumped: 1024 reads and the list filled. Pairs
// with BM_ReadPage, one read of the same 4096 bytes.
void BM_PageDump(benchmark::State& state) {
    EnsureProgram();
    LoadedHelper* helper = HelperOrSkip(state);
    if (helper == nullptr)
        return;
    CMainDialog dialog;
    if (!dialog.Create(IDD_MEMSCAPE_DIALOG)) {
        state.SkipWithError("the main dialog cannot be made");
        return;
    }
    // The helper is the process on show, as after a click in the tree.
    const ProcessEntry* entry = helper->table.GetProcessEntry(helper->index);
    LONG index = -1;
    for (LONG p = 0; p < dialog.m_processTable.m_processCount; ++p) {
        const ProcessEntry* row = dialog.m_processTable.GetProcessEntry(p);
        if (row != nullptr && entry != nullptr && row->m_processId == entry->m_processId)
            index = p;
    }
    if (index < 0 || dialog.SelectProcess(index) != 0) {
        state.SkipWithError("the helper is not in the dialog's table");
        return;
    }
    const DWORD page = static_cast<DWORD>(kHelperRegions[0].address);
    for (auto _ : state)
        dialog.ShowPageContents(page);
    dialog.DestroyWindow();
}
BENCHMARK(BM_PageDump)->Unit(benchmark::kMillisecond);

} // namespace
