#include "inventory/value_snapshot.h"

#include <algorithm>
#include <bit>

namespace {

// The first of slots [from, to) whose bit is set, or to when none is.
std::size_t FirstAlive(const std::vector<std::uint64_t>& alive, std::size_t from, std::size_t to) {
    while (from < to) {
        const std::size_t word = from / 64;
        const std::uint64_t bits = alive[word] & (~0ull << (from % 64));
        if (bits != 0)
            return std::min(to, word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        from = (word + 1) * 64;
    }
    return to;
}

} // namespace

std::size_t SlotCount(std::size_t bytes, std::size_t valueSize, std::size_t step) {
    return bytes < valueSize ? 0 : (bytes - valueSize) / step + 1;
}

std::size_t CValueSnapshot::MemoryBytes() const {
    std::size_t total = 0;
    for (const Segment& segment : m_segments)
        total += segment.bytes.Size() + segment.alive.size() * sizeof(std::uint64_t);
    return total + m_pages.size() * sizeof(ULONGLONG);
}

std::vector<ULONGLONG> CValueSnapshot::FindPages(const CValueSnapshot* before) {
    m_pages.clear();
    std::vector<ULONGLONG> emptied;
    for (std::size_t s = 0; s < m_segments.size(); ++s) {
        const Segment& segment = m_segments[s];
        const Segment* was =
            before != nullptr && s < before->m_segments.size() ? &before->m_segments[s] : nullptr;
        // A value belongs to the page it begins in, as a hit does.
        for (std::size_t slot = 0; slot < segment.slotCount;) {
            const ULONGLONG at = segment.start + slot * m_step;
            const ULONGLONG left = m_pageSize - at % m_pageSize;
            const std::size_t end = std::min<std::size_t>(
                segment.slotCount, slot + static_cast<std::size_t>((left + m_step - 1) / m_step));
            if (const std::size_t alive = FirstAlive(segment.alive, slot, end); alive < end)
                m_pages.push_back(segment.start + alive * m_step);
            else if (const std::size_t gone =
                         was != nullptr ? FirstAlive(was->alive, slot, end) : end;
                     gone < end)
                emptied.push_back(segment.start + gone * m_step);
            slot = end;
        }
    }
    return emptied;
}

HitList CValueSnapshot::ToHits(std::size_t limit) const {
    HitList hits;
    hits.type = m_type;
    const std::size_t wanted = std::min(limit, m_count);
    hits.addresses.reserve(wanted);
    hits.values.reserve(wanted * m_type.size);
    for (const Segment& segment : m_segments) {
        for (std::size_t word = 0; word < segment.alive.size(); ++word) {
            for (std::uint64_t bits = segment.alive[word]; bits != 0; bits &= bits - 1) {
                if (hits.Count() == limit)
                    return hits;
                const std::size_t slot =
                    word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                const std::uint8_t* value = segment.bytes.Data() + slot * m_step;
                hits.addresses.push_back(segment.start + slot * m_step);
                hits.values.insert(hits.values.end(), value, value + m_type.size);
            }
        }
    }
    return hits;
}
