// Slots and handles of the drawing layer.
#include "platform/gdi/object_table.h"

#include <cstdint>

namespace gdi_detail {

// A handle is the slot's generation in the upper half and its index plus one in
// the lower half, so no handle is null and small integers are never handles.
static_assert(sizeof(void*) == 8, "handles carry a 32-bit generation and a 32-bit index");

ObjectTable& ObjectTable::Instance() {
    static ObjectTable* table = new ObjectTable;
    return *table;
}

ObjectTable::ObjectTable() {
    const COLORREF brushColors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                    RGB(64, 64, 64), RGB(0, 0, 0)};
    for (COLORREF color : brushColors)
        m_slots.push_back(Slot{.stock = true, .state = BrushState{.pixel = ToPixel(color)}});
    m_slots.push_back(Slot{.stock = true, .state = BrushState{.hollow = true}});

    BitmapState defaultBitmap;
    defaultBitmap.memory.reset(AllocatePixels(1, 1));
    defaultBitmap.surface = Surface{defaultBitmap.memory.get(), 1, 1, 1};
    m_slots.push_back(Slot{.stock = true, .state = std::move(defaultBitmap)});
}

std::uint32_t ObjectTable::Add(ObjectState state) {
    std::uint32_t index;
    if (!m_freeSlots.empty()) {
        index = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        index = static_cast<std::uint32_t>(m_slots.size());
        m_slots.emplace_back();
    }
    Slot& slot = m_slots[index];
    slot.deletePending = false;
    slot.selections = 0;
    slot.state = std::move(state);
    ++m_live;
    return index;
}

void* ObjectTable::HandleOf(std::uint32_t index) const {
    const std::uint64_t value =
        (static_cast<std::uint64_t>(m_slots[index].generation) << 32) | (index + 1ULL);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

std::int64_t ObjectTable::Find(const void* handle) const {
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
    const std::uint64_t indexPlusOne = value & 0xFFFFFFFFULL;
    if (indexPlusOne == 0 || indexPlusOne > m_slots.size())
        return -1;
    const std::uint32_t index = static_cast<std::uint32_t>(indexPlusOne - 1);
    const Slot& slot = m_slots[index];
    if (slot.generation != (value >> 32) || !slot.Live() || slot.deletePending)
        return -1;
    return index;
}

void ObjectTable::Release(std::uint32_t index) {
    Slot& slot = m_slots[index];
    if (slot.stock || slot.selections == 0)
        return;
    if (--slot.selections == 0 && slot.deletePending)
        Free(index);
}

void ObjectTable::Free(std::uint32_t index) {
    Slot& slot = m_slots[index];
    if (slot.stock || !slot.Live())
        return;
    slot.state = std::monostate{};
    slot.deletePending = false;
    slot.selections = 0;
    // Generation 0 is skipped when it wraps, so the oldest handles stay dead longest.
    if (++slot.generation == 0)
        slot.generation = 1;
    m_freeSlots.push_back(index);
    --m_live;
}

} // namespace gdi_detail
