// Slots and handles of the drawing layer.
#include "platform/gdi/object_table.h"

#include <cstdint>

namespace gdi_detail {

ObjectTable& ObjectTable::Instance() {
    static ObjectTable* table = new ObjectTable;
    return *table;
}

ObjectTable::ObjectTable() {
    // The order matters: StockIndex uses a brush number as its slot unchanged, so LTGRAY_BRUSH, 1,
    // must find the second colour here. Going to m_slots directly keeps these objects out of
    // m_live.
    const COLORREF brushColors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                    RGB(64, 64, 64), RGB(0, 0, 0)};
    for (COLORREF color : brushColors)
        m_slots.Add(Slot{.stock = true, .state = BrushState{.pixel = ToPixel(color)}});
    m_slots.Add(Slot{.stock = true, .state = BrushState{.hollow = true}});

    BitmapState defaultBitmap;
    defaultBitmap.memory.reset(AllocatePixels(1, 1));
    defaultBitmap.surface = Surface{defaultBitmap.memory.get(), 1, 1, 1};
    // The default bitmap and then the font must follow the six brushes, to land in slots 6 and 7.
    m_slots.Add(Slot{.stock = true, .state = std::move(defaultBitmap)});
    m_slots.Add(Slot{.stock = true, .state = FontState{}});
}

std::uint32_t ObjectTable::Add(ObjectState state) {
    ++m_live;
    return m_slots.Add(Slot{.state = std::move(state)});
}

// Leaves m_live alone, since Free refuses stock objects and would never count this one down again.
std::uint32_t ObjectTable::AddStock(ObjectState state) {
    return m_slots.Add(Slot{.stock = true, .state = std::move(state)});
}

void* ObjectTable::HandleOf(std::uint32_t index) const {
    return m_slots.HandleOf(index);
}

// An object marked deletePending is refused here although contexts may still draw with it; they
// reach it by slot index through At.
std::int64_t ObjectTable::Find(const void* handle) const {
    const std::int64_t index = m_slots.Find(handle);
    if (index < 0)
        return -1;
    const Slot& slot = m_slots.At(static_cast<std::uint32_t>(index));
    return !slot.Live() || slot.deletePending ? -1 : index;
}

// Undoes one selection counted by SelectObject. The last one out carries out a deletion that was
// put off.
void ObjectTable::Release(std::uint32_t index) {
    Slot& slot = At(index);
    if (slot.stock || slot.selections == 0)
        return;
    if (--slot.selections == 0 && slot.deletePending)
        Free(index);
}

void ObjectTable::Free(std::uint32_t index) {
    // Tested before At, so a slot that is already free is left alone and m_live drops once per
    // object.
    if (!m_slots.Live(index))
        return;
    const Slot& slot = At(index);
    if (slot.stock || !slot.Live())
        return;
    m_slots.Free(index);
    --m_live;
}

HGDIOBJ AddFont(std::shared_ptr<void> face, bool shared) {
    ObjectTable& table = ObjectTable::Instance();
    FontState state{std::move(face)};
    return table.HandleOf(shared ? table.AddStock(std::move(state)) : table.Add(std::move(state)));
}

// The pointer is borrowed: the font's slot keeps its share of the face.
void* FaceOf(const void* font) {
    const FontState* state = ObjectTable::Instance().Get<FontState>(font);
    return state != nullptr ? state->face.get() : nullptr;
}

} // namespace gdi_detail
