// The table behind the drawing layer's handles: device contexts, bitmaps,
// brushes and fonts, each in a slot of the layer's one handle table, whose handle carries the
// slot's generation, so that a handle of a freed object never reaches the object
// that later takes its slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <variant>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/pixel_memory.h"
#include "platform/gdi/surface_sink.h"
#include "platform/handle_table.h"

namespace gdi_detail {

// A picture as drawing sees it: row 0 at the top, whatever the order in memory.
struct Surface {
    std::uint32_t* top = nullptr;
    std::ptrdiff_t step = 0; // pixels from one picture row to the row below it
    LONG width = 0;
    LONG height = 0;

    std::uint32_t* Row(std::int64_t y) const { return top + y * step; }
};

// Memory pixels are 0x00RRGGBB; a COLORREF is 0x00BBGGRR.
constexpr std::uint32_t ToPixel(COLORREF color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}
constexpr COLORREF ToColor(std::uint32_t pixel) {
    return ToPixel(pixel);
}

struct FreeMemory {
    // The size of a block taken for overwriting, which is kept when freed; 0 for others.
    std::size_t keptPixels = 0;
    void operator()(std::uint32_t* memory) const { ReleasePixels(memory, keptPixels); }
};

struct BitmapState {
    std::unique_ptr<std::uint32_t, FreeMemory> memory;
    Surface surface;
    bool bottomUp = false;
    bool dibSection = false;
};

struct BrushState {
    std::uint32_t pixel = 0;
    bool hollow = false;
};

// A font's face is the window layer's, which draws text; the drawing layer holds,
// selects and frees it like its other objects. The default font of contexts has none.
struct FontState {
    std::shared_ptr<void> face;
};

struct DcState {
    std::uint32_t bitmap = 0; // slot of the selected bitmap
    std::uint32_t brush = 0;  // slot of the selected brush
    std::uint32_t font = 0;   // slot of the selected font
    Surface surface;          // the selected bitmap's, kept here for drawing
    int stretchMode = BLACKONWHITE;
    COLORREF textColor = 0;      // what text is drawn in, black at first
    SurfaceSink* sink = nullptr; // draws on a surface outside the table when set
};

using ObjectState = std::variant<std::monostate, DcState, BitmapState, BrushState, FontState>;

// One drawing object in the handle table; its handle's generation is the table's.
struct Slot {
    bool stock = false;
    // Deleted by its owner while still selected: freed when the last context
    // lets go of it. Its handle is already dead.
    bool deletePending = false;
    std::uint32_t selections = 0;
    ObjectState state;

    bool Live() const { return state.index() != 0; }
};

class ObjectTable {
public:
    // Never destroyed, so that objects released during static destruction
    // still find their table.
    static ObjectTable& Instance();

    // Stores a new object and returns its slot.
    std::uint32_t Add(ObjectState state);
    // Stores an object that is never freed, like the stock objects.
    std::uint32_t AddStock(ObjectState state);

    void* HandleOf(std::uint32_t index) const;
    // The slot index of a handle to a live object whose owner has not deleted
    // it, or -1.
    std::int64_t Find(const void* handle) const;
    Slot& At(std::uint32_t index) { return m_slots.At(index); }

    template <class State> State* Get(const void* handle) {
        const std::int64_t index = Find(handle);
        return index < 0 ? nullptr
                         : std::get_if<State>(&m_slots.At(static_cast<std::uint32_t>(index)).state);
    }

    // One context stops holding the object in the slot.
    void Release(std::uint32_t index);
    void Free(std::uint32_t index);

    std::uint32_t StockIndex(int index) const { return static_cast<std::uint32_t>(index); }
    std::uint32_t DefaultBitmapIndex() const { return kDefaultBitmap; }
    std::uint32_t DefaultFontIndex() const { return kDefaultFont; }
    std::uint32_t StockCount() const { return kStockSlots; }
    DWORD LiveCount() const { return m_live; }

private:
    // Slots 0 to 5 hold the stock brushes under their own numbers; slot 6 the
    // default bitmap of new contexts, slot 7 their default font.
    static constexpr std::uint32_t kDefaultBitmap = 6;
    static constexpr std::uint32_t kDefaultFont = 7;
    static constexpr std::uint32_t kStockSlots = 8;

    ObjectTable();

    HandleTable<Slot> m_slots;
    DWORD m_live = 0;
};

// A font object over the window layer's face; shared fonts are never freed.
HGDIOBJ AddFont(std::shared_ptr<void> face, bool shared);
// The face of a live font, null for the default font and for other handles.
void* FaceOf(const void* font);

} // namespace gdi_detail
