#include "inventory/value_snapshot.h"

#include <algorithm>
#include <bit>

std::size_t SlotCount(std::size_t bytes, std::size_t valueSize, std::size_t step) {
    return bytes < valueSize ? 0 : (bytes - valueSize) / step + 1;
}

std::size_t CValueSnapshot::MemoryBytes() const {
    std::size_t total = 0;
    for (const Segment& segment : m_segments)
        total += segment.bytes.Size() + segment.alive.size() * sizeof(std::uint64_t);
    return total;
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
