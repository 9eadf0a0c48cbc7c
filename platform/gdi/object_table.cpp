// Slots, handles and pixel memory of the drawing layer.
#include "platform/gdi/object_table.h"

#include <cstdint>
#include <limits>

#include <sys/mman.h>

namespace gdi_detail {

// Pictures from this size on are worth asking huge pages for.
constexpr std::size_t kHugePageMinimum = 8u << 20;

ObjectTable& ObjectTable::Instance() {
    static ObjectTable* table = new ObjectTable;
    return *table;
}

ObjectTable::ObjectTable() {
    const COLORREF brushColors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                    RGB(64, 64, 64), RGB(0, 0, 0)};
    for (COLORREF color : brushColors)
        m_slots.Add(Slot{.stock = true, .state = BrushState{.pixel = ToPixel(color)}});
    m_slots.Add(Slot{.stock = true, .state = BrushState{.hollow = true}});

    BitmapState defaultBitmap;
    defaultBitmap.memory.reset(AllocatePixels(1, 1));
    defaultBitmap.surface = Surface{defaultBitmap.memory.get(), 1, 1, 1};
    m_slots.Add(Slot{.stock = true, .state = std::move(defaultBitmap)});
}

std::uint32_t ObjectTable::Add(ObjectState state) {
    ++m_live;
    return m_slots.Add(Slot{.state = std::move(state)});
}

void* ObjectTable::HandleOf(std::uint32_t index) const {
    return m_slots.HandleOf(index);
}

std::int64_t ObjectTable::Find(const void* handle) const {
    const std::int64_t index = m_slots.Find(handle);
    if (index < 0)
        return -1;
    const Slot& slot = m_slots.At(static_cast<std::uint32_t>(index));
    return !slot.Live() || slot.deletePending ? -1 : index;
}

void ObjectTable::Release(std::uint32_t index) {
    Slot& slot = At(index);
    if (slot.stock || slot.selections == 0)
        return;
    if (--slot.selections == 0 && slot.deletePending)
        Free(index);
}

void ObjectTable::Free(std::uint32_t index) {
    if (!m_slots.Live(index))
        return;
    const Slot& slot = At(index);
    if (slot.stock || !slot.Live())
        return;
    m_slots.Free(index);
    --m_live;
}

std::uint32_t* AllocatePixels(LONG width, LONG height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    // Rows are reached with signed pixel offsets.
    if (pixels > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max() / 4))
        return nullptr;
    // Large blocks come from fresh zero pages, so nothing is written here.
    auto* memory = static_cast<std::uint32_t*>(std::calloc(pixels, sizeof(std::uint32_t)));
    const std::size_t bytes = pixels * sizeof(std::uint32_t);
    if (memory != nullptr && bytes >= kHugePageMinimum) {
        // A picture is filled whole right after it is made; in 2 MB pages that
        // costs a fraction of the page faults. Where the system declines, the
        // memory simply stays in small pages.
        const std::uintptr_t page = 4096;
        const auto start = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) & ~(page - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(page - 1);
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    return memory;
}

} // namespace gdi_detail
