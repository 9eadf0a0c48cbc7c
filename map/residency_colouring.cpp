/*
 * Colours committed pages by their residency value and leaves other pages the colour of their
 * state. Both the colours and their ranking come from kResidencyLegend, so its order matters as
 * well as its contents.
 */
#include "map/residency_colouring.h"

#include <array>
#include <iterator>

const ResidencyLegendEntry& ResidencyLegendOf(BYTE residency) {
    for (const ResidencyLegendEntry& entry : kResidencyLegend) {
        if (entry.residency == residency) {
            return entry;
        }
    }
    // A value the legend does not list takes its last entry.
    return kResidencyLegend[std::size(kResidencyLegend) - 1];
}

void CResidencyColouring::ColourCells(DWORD first, const PageFlags* flags, DWORD count,
                                      COLORREF* colours) const {
    // The colour of each value, looked up once.
    static const auto byValue = [] {
        std::array<COLORREF, 256> table{};
        for (int value = 0; value < 256; ++value) {
            table[static_cast<std::size_t>(value)] =
                ResidencyLegendOf(static_cast<BYTE>(value)).colour;
        }
        return table;
    }();
    // Decided for the run as a whole: with 10 values, a run of 3 from page 8 is coloured entirely
    // by state. Comparing count with what is left avoids a sum that could overflow.
    const bool known = m_known && first <= m_values.size() && count <= m_values.size() - first;
    for (DWORD i = 0; i < count; ++i) {
        colours[i] = known && (flags[i] & PF_COMMITTED) && !(flags[i] & (PF_FREE | PF_RESERVED))
                         ? byValue[m_values[first + i]]
                         : CellColor(flags[i]);
    }
}

BYTE CResidencyColouring::Significance(COLORREF colour) const {
    for (std::size_t i = 0; i < std::size(kResidencyLegend); ++i) {
        if (kResidencyLegend[i].colour == colour)
            return static_cast<BYTE>(0x40 - i);
    }
    return StateSignificance(colour);
}
