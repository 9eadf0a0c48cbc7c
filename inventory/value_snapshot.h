// A first pass without a known value: every value of one type (at each multiple of a step)
// in a process's writable memory, kept as the bytes of that memory and a bit for each value
// that is still in the running, instead of a list of millions of hits. What it keeps: the
// bytes of the memory read (zeros of untouched memory take no memory at all), and one bit per
// value, 1/32 more for 4-byte values at their natural alignment.
#pragma once

#include "inventory/hit_list.h"
#include "inventory/memory_reader.h"
#include "platform/process/bulk_memory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CValueSnapshot {
public:
    // One readable stretch of memory, from start on.
    struct Segment {
        ULONGLONG start = 0;
        CBulkMemory bytes;
        std::vector<std::uint64_t> alive; // bit i: the value at start + i * step
        std::size_t slotCount = 0;
    };

    CValueSnapshot() = default;
    CValueSnapshot(ValueType type, std::size_t step) : m_type(type), m_step(step) {}
    CValueSnapshot(CValueSnapshot&&) = default;
    CValueSnapshot& operator=(CValueSnapshot&&) = default;

    const ValueType& Type() const { return m_type; }
    std::size_t Step() const { return m_step; }
    const std::vector<Segment>& Segments() const { return m_segments; }
    std::vector<Segment>& Segments() { return m_segments; }

    // The values still in the running.
    std::size_t Count() const { return m_count; }
    void SetCount(std::size_t count) { m_count = count; }
    // The memory it holds: bytes of values read and the bits beside them.
    std::size_t MemoryBytes() const;

    // The values still in the running as a hit list, up to limit of them (rising).
    HitList ToHits(std::size_t limit = kHitListLimit) const;

private:
    ValueType m_type;
    std::size_t m_step = 1;
    std::vector<Segment> m_segments;
    std::size_t m_count = 0;
};

// The slots of a stretch of size bytes: the values of size type.size at each multiple of step.
std::size_t SlotCount(std::size_t bytes, std::size_t valueSize, std::size_t step);
