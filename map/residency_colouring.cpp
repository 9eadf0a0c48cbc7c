#include "map/residency_colouring.h"

#include <iterator>

const ResidencyLegendEntry& ResidencyLegendOf(BYTE residency) {
    for (const ResidencyLegendEntry& entry : kResidencyLegend) {
        if (entry.residency == residency) {
            return entry;
        }
    }
    return kResidencyLegend[std::size(kResidencyLegend) - 1];
}

void CResidencyColouring::ColourCells(DWORD first, const PageFlags* flags, DWORD count,
                                      COLORREF* colours) const {
    const bool known = m_known && first <= m_values.size() && count <= m_values.size() - first;
    for (DWORD i = 0; i < count; ++i) {
        colours[i] = known && (flags[i] & PF_COMMITTED) && !(flags[i] & (PF_FREE | PF_RESERVED))
                         ? ResidencyLegendOf(m_values[first + i]).colour
                         : CellColor(flags[i]);
    }
}
