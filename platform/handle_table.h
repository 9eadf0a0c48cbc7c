// One table of handles for every kind of object the platform layer hands out: each object
// lives in a slot whose handle carries the slot's generation, so a handle of a freed object
// never names the object that later takes its slot, and no handle is a pointer.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

// A handle is the slot's generation in the upper half and its index plus one in the lower
// half: no handle is null, and small integers are never handles.
template <class Record> class HandleTable {
public:
    static_assert(sizeof(void*) == 8, "handles carry a 32-bit generation and a 32-bit index");

    // Stores the record in a free slot and returns that slot's index.
    std::uint32_t Add(Record record) {
        std::uint32_t index;
        if (!m_free.empty()) {
            index = m_free.back();
            m_free.pop_back();
        } else {
            index = static_cast<std::uint32_t>(m_slots.size());
            m_slots.emplace_back();
        }
        m_slots[index].record.emplace(std::move(record));
        return index;
    }

    void* HandleOf(std::uint32_t index) const {
        const std::uint64_t value =
            (static_cast<std::uint64_t>(m_slots[index].generation) << 32) | (index + 1ULL);
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
    }

    // The slot of a handle to a live record, or -1.
    std::int64_t Find(const void* handle) const {
        const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
        const std::uint64_t indexPlusOne = value & 0xFFFFFFFFULL;
        if (indexPlusOne == 0 || indexPlusOne > m_slots.size())
            return -1;
        const auto index = static_cast<std::uint32_t>(indexPlusOne - 1);
        const Slot& slot = m_slots[index];
        if (slot.generation != (value >> 32) || !slot.record)
            return -1;
        return index;
    }

    Record* Get(const void* handle) {
        const std::int64_t index = Find(handle);
        return index < 0 ? nullptr : &*m_slots[static_cast<std::size_t>(index)].record;
    }
    Record& At(std::uint32_t index) { return *m_slots[index].record; }
    const Record& At(std::uint32_t index) const { return *m_slots[index].record; }
    bool Live(std::uint32_t index) const {
        return index < m_slots.size() && m_slots[index].record.has_value();
    }

    // Frees the slot: its handles die, and the record is destroyed after the slot is free,
    // so that what its destructor does cannot reach it through a handle.
    void Free(std::uint32_t index) {
        Slot& slot = m_slots[index];
        if (!slot.record)
            return;
        [[maybe_unused]] Record gone = std::move(*slot.record);
        slot.record.reset();
        // Generation 0 is skipped when it wraps, so the oldest handles stay dead longest.
        if (++slot.generation == 0)
            slot.generation = 1;
        m_free.push_back(index);
    }

private:
    struct Slot {
        std::uint32_t generation = 1;
        std::optional<Record> record;
    };

    std::deque<Slot> m_slots;
    std::vector<std::uint32_t> m_free;
};
