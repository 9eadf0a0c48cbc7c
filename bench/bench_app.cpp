// The program's own operations: starting the main dialog with this machine's
// process tree, and dumping one page of the helper into the contents list.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/main_dialog.h"
#include "bench/bench_application.h"
#include "bench/loaded_helper.h"
#include "inventory/address_windows.h"
#include "platform/ui/resources.h"
#include "res/memscape_resources.h"
#include "res/resource_ids.h"
#include "tests/helpers/file_symbols.h"
#include "tests/helpers/helper_layout.h"

#include <fstream>
#include <string>

namespace {

std::string LastLine(const std::string& text) {
    return text.substr(text.rfind('\n') + 1);
}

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

// Dumps the pages in turn, again and again, with the process pid on show in the dialog.
void DumpPages(benchmark::State& state, pid_t pid, std::initializer_list<DWORD> pages) {
    CMainDialog dialog;
    if (!dialog.Create(IDD_MEMSCAPE_DIALOG)) {
        state.SkipWithError("the main dialog cannot be made");
        return;
    }
    // The helper is the process on show, as after a click in the tree.
    const LONG index = dialog.m_processTable.FindProcessRow(static_cast<DWORD>(pid));
    if (index < 0 || dialog.SelectProcess(index) != 0) {
        state.SkipWithError("the helper is not in the dialog's table");
        return;
    }
    // What a first click after the scan learns about the process is not what is measured.
    for (DWORD page : pages)
        dialog.ShowPageContents(page);
    for (auto _ : state) {
        for (DWORD page : pages)
            dialog.ShowPageContents(page);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pages.size()));
    dialog.DestroyWindow();
}

// The helper's read-write page dumped: 1024 reads and the list filled. Pairs
// with BM_ReadPage, one read of the same 4096 bytes.
void BM_PageDump(benchmark::State& state) {
    EnsureProgram();
    LoadedHelper* helper = HelperOrSkip(state);
    if (helper == nullptr)
        return;
    DumpPages(state, helper->process.Pid(), {static_cast<DWORD>(kHelperRegions[0].address)});
}
BENCHMARK(BM_PageDump)->Unit(benchmark::kMillisecond);

// A reserved page and a page that a userfaultfd handler holds, each dumped once per round, of
// a helper with about 65,000 mappings; per page it pairs with BM_PageDump.
void BM_PageDumpManyMappings(benchmark::State& state) {
    EnsureProgram();
    LoadedHelper* many = HelperOrSkip(state, {"--mappings", "64900"});
    if (many == nullptr)
        return;
    DumpPages(state, many->process.Pid(),
              {static_cast<DWORD>(HELPER_MANY_BASE + HELPER_PAGE_SIZE),
               static_cast<DWORD>(HELPER_HELD_PAGE)});
}
BENCHMARK(BM_PageDumpManyMappings)->Unit(benchmark::kMillisecond);

// The hover read-out of one page of the helper, again and again, once what the page is in
// its file is known: in libc, a page of malloc (0), beside a page of anonymous memory (1),
// the floor it pairs with. Each through the window that holds it.
void BM_HoverText(benchmark::State& state) {
    EnsureProgram();
    LoadedHelper* helper = HelperOrSkip(state);
    if (helper == nullptr)
        return;
    CMainDialog dialog;
    const LONG index =
        dialog.Create(IDD_MEMSCAPE_DIALOG)
            ? dialog.m_processTable.FindProcessRow(static_cast<DWORD>(helper->process.Pid()))
            : -1;
    if (index < 0 || dialog.SelectProcess(index) != 0) {
        state.SkipWithError("the helper is not in the dialog's table");
        return;
    }
    const pid_t pid = helper->process.Pid();
    std::string libc;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; libc.empty() && std::getline(maps, line);)
        if (const std::size_t slash = line.find('/');
            slash != std::string::npos && line.find("/libc.so") != std::string::npos)
            libc = line.substr(slash);
    const ULONGLONG malloc = libc.empty() ? 0 : NmValue(libc, "malloc", true);
    if (malloc == 0) {
        state.SkipWithError("the helper's libc or its malloc cannot be found");
        return;
    }
    const ULONGLONG inLibc = MappedAt(pid, libc) + malloc;
    // Anonymous memory of the same window where it has some (so that both read-outs give the
    // address in full), else the helper's own.
    ULONGLONG anonymous = kHelperRegions[0].address;
    const std::vector<Region>& regions = dialog.Document().Scan().regions.regions;
    for (std::size_t i = 1; i < regions.size(); ++i) {
        const Region& region = regions[i];
        const bool afterFile = regions[i - 1].end == region.start && !regions[i - 1].name.empty();
        if (region.name.empty() && region.kind == RegionKind::Private && !afterFile &&
            WindowBaseOf(region.start) == WindowBaseOf(inLibc))
            anonymous = region.start;
    }
    const ULONGLONG address = state.range(0) == 0 ? inLibc : anonymous;
    dialog.Document().ShowWindowOf(address);
    const DWORD offset = static_cast<DWORD>(address - dialog.Shown().window);
    // Its file's tables loaded, as once the read-out has shown over it.
    dialog.DescribePage(offset);
    while (dialog.Document().Symbols().Loading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(dialog.DescribePage(offset));
    state.SetLabel(LastLine(dialog.DescribePage(offset)));
    dialog.DestroyWindow();
}
BENCHMARK(BM_HoverText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
