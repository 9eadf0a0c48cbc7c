/*
 * Colours map cells from a snapshot comparison: a changed page takes its legend colour, an
 * unchanged one its state colour dimmed, and without a comparison the plain state colours stay.
 * SetComparison stores the window base beside the comparison, because the lookups add that base to
 * a cell's offset to get the absolute address the comparison is searched by.
 */
#include "map/change_colouring.h"

#include <algorithm>
#include <utility>

const ChangeLegendEntry* ChangeLegendOf(PageChange change) {
    for (const ChangeLegendEntry& entry : kChangeLegend) {
        if (entry.change == change) {
            return &entry;
        }
    }
    return nullptr;
}

COLORREF DimmedColour(COLORREF colour) {
    COLORREF dimmed = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const COLORREF channel = (colour >> shift) & 0xFF;
        // The result stays within 0x40 to 0xBF, so no bit spills into the next channel: 0xFF gives
        // 0xBF and 0x00 gives 0x40.
        dimmed |= ((channel + 0x80) / 2) << shift;
    }
    return dimmed;
}

void CChangeColouring::SetComparison(std::shared_ptr<const SnapshotComparison> comparison,
                                     ULONGLONG window) {
    m_comparison = std::move(comparison);
    m_window = window;
}

PageChange CChangeColouring::ChangeAt(DWORD offset) const {
    return m_comparison ? m_comparison->At(m_window + offset) : PageChange::None;
}

const RegionChange* CChangeColouring::RegionAt(DWORD offset) const {
    return m_comparison ? m_comparison->RegionAt(m_window + offset) : nullptr;
}

void CChangeColouring::ColourCells(DWORD first, const PageFlags* flags, DWORD count,
                                   COLORREF* colours) const {
    if (!m_comparison) {
        for (DWORD i = 0; i < count; ++i) {
            colours[i] = CellColor(flags[i]);
        }
        return;
    }
    // The runs are walked along with the cells rather than searched for each one.
    const ULONGLONG page = m_comparison->pageSize;
    const auto& runs = m_comparison->runs;
    const ULONGLONG start = m_window + ULONGLONG{first} * page;
    // Needs the runs in address order and apart from each other. The run found ends past start but
    // may also begin after it, so the loop still tests its start for each cell.
    auto run = std::upper_bound(runs.begin(), runs.end(), start,
                                [](ULONGLONG value, const ChangeRun& r) { return value < r.end; });
    for (DWORD i = 0; i < count; ++i) {
        const ULONGLONG address = start + ULONGLONG{i} * page;
        while (run != runs.end() && run->end <= address) {
            ++run;
        }
        const PageChange change =
            run != runs.end() && run->start <= address ? run->change : PageChange::None;
        const ChangeLegendEntry* entry = ChangeLegendOf(change);
        colours[i] = entry != nullptr ? entry->colour : DimmedColour(CellColor(flags[i]));
    }
}
