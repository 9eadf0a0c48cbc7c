#include "inventory/whole_layout.h"

#include <algorithm>
#include <utility>

std::uint32_t SquareSide(ULONGLONG cells) {
    std::uint32_t side = WholeLayout::kSmallestSide;
    while (side < WholeLayout::kLargestSide && ULONGLONG{side} * side < cells)
        side *= 2;
    return side;
}

// The classic iterative conversion between a distance along the curve and a point, with the
// curve's first step upwards, so that it starts at (0, 0) and ends at (side - 1, 0).
CellPoint HilbertPoint(std::uint32_t side, std::uint32_t d) {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    for (std::uint32_t s = 1; s < side; s *= 2) {
        const std::uint32_t rx = 1 & (d / 2);
        const std::uint32_t ry = 1 & (d ^ rx);
        if (ry == 0) {
            if (rx == 1) {
                x = s - 1 - x;
                y = s - 1 - y;
            }
            std::swap(x, y);
        }
        x += s * rx;
        y += s * ry;
        d /= 4;
    }
    return CellPoint{x, y};
}

std::uint32_t HilbertDistance(std::uint32_t side, CellPoint point) {
    std::uint32_t x = point.column;
    std::uint32_t y = point.row;
    std::uint32_t d = 0;
    for (std::uint32_t s = side / 2; s > 0; s /= 2) {
        const std::uint32_t rx = (x & s) > 0 ? 1 : 0;
        const std::uint32_t ry = (y & s) > 0 ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = side - 1 - x;
                y = side - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

WholeLayout::WholeLayout(const RegionList& regions, DWORD pageSize, CellOrder order)
    : m_regions(regions), m_pageSize(pageSize == 0 ? 4096 : pageSize), m_order(order) {
    const std::vector<Region>& list = m_regions.regions;
    m_stretches.reserve(list.size() * 2);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Region& region = list[i];
        if (region.end <= region.start)
            continue;
        if (!m_stretches.empty() && m_stretches.back().end != region.start) {
            m_stretches.push_back(Stretch{m_units, 1, m_stretches.back().end, region.start, -1});
            ++m_units;
        }
        const ULONGLONG pages = (region.Size() + m_pageSize - 1) / m_pageSize;
        m_stretches.push_back(
            Stretch{m_units, pages, region.start, region.end, static_cast<long long>(i)});
        m_units += pages;
    }
    while ((m_units + (ULONGLONG{1} << m_shift) - 1) >> m_shift > kMostCells)
        ++m_shift;
    m_cells = static_cast<std::uint32_t>((m_units + (ULONGLONG{1} << m_shift) - 1) >> m_shift);
    m_side = SquareSide(m_cells);
}

CellPoint WholeLayout::Position(std::uint32_t cell) const {
    if (m_order == CellOrder::Hilbert)
        return HilbertPoint(m_side, cell);
    return CellPoint{cell % m_side, cell / m_side};
}

std::uint32_t WholeLayout::CellAt(CellPoint point) const {
    if (m_order == CellOrder::Hilbert)
        return HilbertDistance(m_side, point);
    return point.row * m_side + point.column;
}

std::size_t WholeLayout::StretchOfUnit(ULONGLONG unit) const {
    const auto after =
        std::upper_bound(m_stretches.begin(), m_stretches.end(), unit,
                         [](ULONGLONG value, const Stretch& s) { return value < s.firstUnit; });
    return static_cast<std::size_t>(after - m_stretches.begin()) - 1;
}

bool WholeLayout::UnitAddress(ULONGLONG unit, ULONGLONG* address) const {
    if (unit >= m_units)
        return false;
    const Stretch& stretch = m_stretches[StretchOfUnit(unit)];
    *address = stretch.start + (unit - stretch.firstUnit) * m_pageSize;
    return true;
}

bool WholeLayout::UnitRange(ULONGLONG unit, ULONGLONG* start, ULONGLONG* end) const {
    if (unit >= m_units)
        return false;
    const Stretch& stretch = m_stretches[StretchOfUnit(unit)];
    if (stretch.region < 0) {
        *start = stretch.start;
        *end = stretch.end;
    } else {
        *start = stretch.start + (unit - stretch.firstUnit) * m_pageSize;
        *end = std::min(stretch.end, *start + m_pageSize);
    }
    return true;
}

bool WholeLayout::UnitOf(ULONGLONG address, ULONGLONG* unit) const {
    const auto after =
        std::upper_bound(m_stretches.begin(), m_stretches.end(), address,
                         [](ULONGLONG value, const Stretch& s) { return value < s.start; });
    if (after == m_stretches.begin())
        return false;
    const Stretch& stretch = *(after - 1);
    if (address >= stretch.end)
        return false;
    *unit = stretch.firstUnit + (stretch.region < 0 ? 0 : (address - stretch.start) / m_pageSize);
    return true;
}

bool WholeLayout::CellOf(ULONGLONG address, std::uint32_t* cell) const {
    ULONGLONG unit = 0;
    if (!UnitOf(address, &unit))
        return false;
    *cell = static_cast<std::uint32_t>(unit >> m_shift);
    return true;
}

bool WholeLayout::CellsOf(ULONGLONG start, ULONGLONG end, std::uint32_t* first,
                          std::uint32_t* last) const {
    if (m_stretches.empty() || end <= start)
        return false;
    start = std::max(start, m_stretches.front().start);
    end = std::min(end, m_stretches.back().end);
    return start < end && CellOf(start, first) && CellOf(end - 1, last);
}

CellContent WholeLayout::Describe(std::uint32_t cell) const {
    CellContent content;
    const ULONGLONG begin = ULONGLONG{cell} << m_shift;
    if (begin >= m_units)
        return content;
    const ULONGLONG end = std::min(m_units, begin + (ULONGLONG{1} << m_shift));
    content.used = true;
    std::size_t i = StretchOfUnit(begin);
    const Stretch& first = m_stretches[i];
    content.first = first.start + (begin - first.firstUnit) * m_pageSize;
    content.region = first.region;
    content.gapEnd = first.region < 0 ? first.end : 0;
    for (; i < m_stretches.size() && m_stretches[i].firstUnit < end; ++i) {
        const Stretch& stretch = m_stretches[i];
        const ULONGLONG units =
            std::min(end, stretch.firstUnit + stretch.units) - std::max(begin, stretch.firstUnit);
        if (stretch.region < 0) {
            content.gaps += units;
        } else if (m_regions.regions[static_cast<std::size_t>(stretch.region)].flags &
                   PF_RESERVED) {
            content.reserved += units;
        } else {
            content.committed += units;
        }
    }
    content.gap = content.gaps == end - begin;
    return content;
}

void WholeLayout::CellWords(std::uint32_t first, std::uint32_t count, PageFlags* words) const {
    std::fill(words, words + count, 0);
    ULONGLONG begin = ULONGLONG{first} << m_shift;
    if (begin >= m_units || count == 0)
        return;
    std::size_t i = StretchOfUnit(begin);
    const ULONGLONG perCell = ULONGLONG{1} << m_shift;
    for (std::uint32_t c = 0; c < count && begin < m_units; ++c, begin += perCell) {
        const ULONGLONG end = std::min(m_units, begin + perCell);
        while (m_stretches[i].firstUnit + m_stretches[i].units <= begin)
            ++i;
        // The word of each state's first page there, and how many units have that state.
        PageFlags stateWords[3] = {0, 0, kFoldedGapWord};
        ULONGLONG counts[3] = {0, 0, 0};
        for (std::size_t k = i; k < m_stretches.size() && m_stretches[k].firstUnit < end; ++k) {
            const Stretch& stretch = m_stretches[k];
            const ULONGLONG units = std::min(end, stretch.firstUnit + stretch.units) -
                                    std::max(begin, stretch.firstUnit);
            int state = 2;
            PageFlags word = kFoldedGapWord;
            if (stretch.region >= 0) {
                word = m_regions.regions[static_cast<std::size_t>(stretch.region)].flags;
                state = (word & PF_RESERVED) ? 1 : 0;
            }
            if (counts[state] == 0)
                stateWords[state] = word;
            counts[state] += units;
        }
        int best = 0;
        for (int state = 1; state < 3; ++state) {
            if (counts[state] > counts[best])
                best = state;
        }
        words[c] = stateWords[best];
    }
}
