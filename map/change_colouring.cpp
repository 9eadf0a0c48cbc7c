/*
 * Colours map cells by what a comparison says changed, and gives pages without a listed change
 * their state colour, dimmed. ColourCells takes one of three paths: plain state colours without a
 * comparison, ColourLayoutCells when a layout is set, else a walk along the window's pages. The
 * order of kChangeLegend is the ranking that ChangeOver, ColourLayoutCells and Significance share,
 * an earlier entry winning. The searches need the comparison's runs sorted by address and not
 * overlapping.
 */
#include "map/change_colouring.h"

#include <algorithm>
#include <iterator>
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
        // Each channel is averaged with 0x80 by itself, so nothing carries into its neighbour:
        // 0xFF becomes 0xBF and 0 becomes 0x40, which turns 0x0000FF into 0x4040BF.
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

BYTE CChangeColouring::Significance(COLORREF colour) const {
    for (std::size_t i = 0; i < std::size(kChangeLegend); ++i) {
        if (kChangeLegend[i].colour == colour)
            return static_cast<BYTE>(0x40 - i);
    }
    // A dimmed colour is traced back by dimming each of these states and comparing, so 0x4040BF
    // ranks as 0x0000FF does.
    for (COLORREF state : {COLORREF{0x0000FF}, COLORREF{0xFF0000}, COLORREF{0x008000},
                           COLORREF{0x00FF00}, COLORREF{0x404040}}) {
        if (DimmedColour(state) == colour)
            return StateSignificance(state);
    }
    return StateSignificance(colour);
}

// Needs a comparison: m_comparison is dereferenced without a test, and ColourCells checks it
// first.
PageChange CChangeColouring::ChangeOver(ULONGLONG start, ULONGLONG end) const {
    const auto& runs = m_comparison->runs;
    // Finds the first run that ends after start; ends are exclusive, so a run ending exactly at
    // start is passed over.
    auto run = std::upper_bound(runs.begin(), runs.end(), start,
                                [](ULONGLONG value, const ChangeRun& r) { return value < r.end; });
    PageChange best = PageChange::None;
    std::size_t bestIndex = std::size(kChangeLegend);
    for (; run != runs.end() && run->start < end; ++run) {
        // Only entries ahead of the best so far are tried, so a later run replaces it only with a
        // more significant change.
        for (std::size_t i = 0; i < bestIndex; ++i) {
            if (kChangeLegend[i].change == run->change) {
                best = run->change;
                bestIndex = i;
                break;
            }
        }
    }
    return best;
}

void CChangeColouring::ColourLayoutCells(DWORD first, const PageFlags* flags, DWORD count,
                                         COLORREF* colours) const {
    // With a shift of 3 a cell holds 8 units, and cell 5 covers units 40 to 47.
    const ULONGLONG perCell = ULONGLONG{1} << m_layout->Shift();
    for (DWORD i = 0; i < count; ++i) {
        PageChange change = PageChange::None;
        for (ULONGLONG unit = (first + i) * perCell, end = unit + perCell; unit < end; ++unit) {
            ULONGLONG start = 0;
            ULONGLONG stop = 0;
            if (!m_layout->UnitRange(unit, &start, &stop))
                break;
            const PageChange here = ChangeOver(start, stop);
            const ChangeLegendEntry* entry = ChangeLegendOf(here);
            const ChangeLegendEntry* kept = ChangeLegendOf(change);
            // Both pointers point into kChangeLegend, so the lower one is the more significant
            // change; kept is null until a first change is found.
            if (entry != nullptr && (kept == nullptr || entry < kept))
                change = here;
        }
        const ChangeLegendEntry* entry = ChangeLegendOf(change);
        colours[i] = entry != nullptr ? entry->colour : DimmedColour(CellColor(flags[i]));
    }
}

void CChangeColouring::ColourCells(DWORD first, const PageFlags* flags, DWORD count,
                                   COLORREF* colours) const {
    if (m_comparison && m_layout) {
        ColourLayoutCells(first, flags, count, colours);
        return;
    }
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
    auto run = std::upper_bound(runs.begin(), runs.end(), start,
                                [](ULONGLONG value, const ChangeRun& r) { return value < r.end; });
    for (DWORD i = 0; i < count; ++i) {
        const ULONGLONG address = start + ULONGLONG{i} * page;
        // Addresses only rise, so the run never has to step back; one that starts beyond the
        // address waits, and the page counts as unchanged.
        while (run != runs.end() && run->end <= address) {
            ++run;
        }
        const PageChange change =
            run != runs.end() && run->start <= address ? run->change : PageChange::None;
        const ChangeLegendEntry* entry = ChangeLegendOf(change);
        colours[i] = entry != nullptr ? entry->colour : DimmedColour(CellColor(flags[i]));
    }
}
