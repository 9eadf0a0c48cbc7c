// Filling the contents list as a page dump does (one delete-all, 256 inserts,
// 512 text settings), with and without the repaint that follows; filling the
// process tree with 200 processes of 50 modules each.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/bench_application.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/list_ctrl.h"
#include "platform/ui/tree_ctrl.h"

namespace {

// A top-level window with a report list in it, as the list benchmarks need. The list is declared
// after its parent, so it is destroyed before it.
struct ListWindow {
    CWnd top;
    CListCtrl list;

    ListWindow() {
        top.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, RECT{0, 0, 900, 200}, nullptr, 0);
        list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, RECT{0, 0, 880, 160}, &top,
                    1009);
        list.InsertColumn(0, "Address", LVCFMT_LEFT, 100);
        list.InsertColumn(1, "Hex Bytes", LVCFMT_LEFT, 400);
        list.InsertColumn(2, "ASCII Bytes", LVCFMT_LEFT, 300);
        // Handles the events of creating and showing the windows here, outside the timed loops.
        QApplication::processEvents();
    }

    // Writes one page's worth of rows: 256 rows of 16 bytes are 4096 bytes. With base 0x7ffdf000
    // the last row, 255, reads 0x7ffdfff0.
    void Fill(unsigned base) {
        list.DeleteAllItems();
        char address[32];
        char hex[64];
        char chars[32];
        for (int row = 0; row < 256; ++row) {
            std::snprintf(address, sizeof address, "0x%08x", base + 16u * row);
            list.InsertItem(row, address);
            // The remainder keeps each character between 0x20 and 0xFE, so no zero byte cuts the
            // text short of its 16 characters.
            for (int k = 0; k < 16; ++k)
                chars[k] = static_cast<char>(0x20 + (row + k) % 0xDF);
            chars[16] = '\0';
            // Sixteen groups of three characters make 48, and 49 with the terminator, which fits
            // the 64 of hex.
            std::snprintf(hex, sizeof hex,
                          "%02x %02x %02x %02x %02x %02x %02x %02x %02x %02x "
                          "%02x %02x %02x %02x %02x %02x ",
                          row, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            list.SetItemText(row, 1, hex);
            list.SetItemText(row, 2, chars);
        }
    }
};

// Times the list calls alone: no events are processed inside the loop, so repaints left in the
// queue are not counted.
void BM_FillList(benchmark::State& state) {
    EnsureApplication();
    ListWindow window;
    unsigned base = 0x7ffdf000;
    for (auto _ : state) {
        window.Fill(base);
        // Moves on by one page, so the addresses differ from round to round: 0x7ffdf000 is
        // followed by 0x7ffe0000.
        base += 0x1000;
    }
}
BENCHMARK(BM_FillList)->Unit(benchmark::kMicrosecond);

// The same with the layout and repaint of the rows shown, as a person sees it.
void BM_FillListShown(benchmark::State& state) {
    EnsureApplication();
    ListWindow window;
    unsigned base = 0x7ffdf000;
    for (auto _ : state) {
        window.Fill(base);
        // Both calls belong to the timed part; they are what this adds to BM_FillList.
        window.list.UpdateWindow();
        QApplication::processEvents();
        base += 0x1000;
    }
}
BENCHMARK(BM_FillListShown)->Unit(benchmark::kMicrosecond);

void BM_FillTree(benchmark::State& state) {
    EnsureApplication();
    CWnd top;
    top.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, RECT{0, 0, 900, 200}, nullptr, 0);
    CTreeCtrl tree;
    tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                RECT{0, 0, 880, 160}, &top, 1023);
    const int roots = static_cast<int>(state.range(0));
    char text[96];
    for (auto _ : state) {
        // From the second round on, the time includes removing the items of the round before.
        tree.DeleteAllItems();
        for (int p = 0; p < roots; ++p) {
            std::snprintf(text, sizeof text, "[0x%08x]   /usr/bin/process-%d", p, p);
            HTREEITEM root = tree.InsertItem(text);
            tree.SetItemData(root, static_cast<DWORD_PTR>(p));
            // Starts at 1, so each root gets 49 children and makes 50 items with itself: 200 roots
            // give 10,000 items.
            for (int m = 1; m < 50; ++m) {
                std::snprintf(text, sizeof text, "[0x7f%06x000]   /usr/lib/libmodule-%d.so", m, m);
                tree.InsertItem(text, root);
            }
        }
        QApplication::processEvents();
    }
    // Read after the loop, when the tree still holds the last round's items.
    state.counters["items"] = static_cast<double>(tree.GetCount());
}
// Each Arg becomes range(0), the number of roots, so the two runs show how the time grows when the
// tree doubles.
BENCHMARK(BM_FillTree)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
