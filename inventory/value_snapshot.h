// A first pass without a known value: every value of one type (at each multiple of a step)
// in a process's writable memory, kept as the bytes of that memory and a bit for each value
// that is still in the running, instead of a list of millions of hits. What it keeps: the
// bytes of the memory read (zeros of untouched memory take no memory at all), one bit per
// value, 1/32 more for 4-byte values at their natural alignment, and for the map one address
// for each page that holds a value still in the running (8 bytes a page, 1/512 more at most
// with 4 KB pages).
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
    CValueSnapshot(ValueType type, std::size_t step, std::size_t pageSize = 4096)
        : m_type(type), m_step(step), m_pageSize(pageSize != 0 ? pageSize : 4096) {}
    CValueSnapshot(CValueSnapshot&&) = default;
    CValueSnapshot& operator=(CValueSnapshot&&) = default;

    const ValueType& Type() const { return m_type; }
    std::size_t Step() const { return m_step; }
    // The size of the process's pages, which Pages() goes by.
    std::size_t PageSize() const { return m_pageSize; }
    const std::vector<Segment>& Segments() const { return m_segments; }
    std::vector<Segment>& Segments() { return m_segments; }

    // The values still in the running.
    std::size_t Count() const { return m_count; }
    void SetCount(std::size_t count) { m_count = count; }
    // One address for each page that holds a value still in the running, as FindPages found
    // them: its first such value's (rising). The map marks these, as it marks hits.
    const std::vector<ULONGLONG>& Pages() const { return m_pages; }
    // Finds Pages() from the bits. Given the snapshot of the pass before (of the same
    // segments), also the pages that held a value in the running then and hold none now: one
    // address for each, the first of its values that was (rising).
    std::vector<ULONGLONG> FindPages(const CValueSnapshot* before = nullptr);

    // The memory it holds: bytes of values read, the bits beside them, and its pages.
    std::size_t MemoryBytes() const;

    // The values still in the running as a hit list, up to limit of them (rising).
    HitList ToHits(std::size_t limit = kHitListLimit) const;

private:
    ValueType m_type;
    std::size_t m_step = 1;
    std::size_t m_pageSize = 4096;
    std::vector<Segment> m_segments;
    std::vector<ULONGLONG> m_pages;
    std::size_t m_count = 0;
};

// The slots of a stretch of size bytes: the values of size type.size at each multiple of step.
std::size_t SlotCount(std::size_t bytes, std::size_t valueSize, std::size_t step);
