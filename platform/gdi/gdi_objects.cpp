// Creating, selecting and deleting contexts, bitmaps, brushes and fonts.
#include "platform/gdi/gdi.h"

#include <cstring>
#include <limits>

#include "platform/gdi/object_table.h"

using gdi_detail::BitmapState;
using gdi_detail::BrushState;
using gdi_detail::DcState;
using gdi_detail::ObjectTable;
using gdi_detail::Slot;
using gdi_detail::Surface;

namespace {

// Takes ownership of memory. kept chooses how the block is released later: a pixel count of width
// * height makes ReleasePixels hold it for the next picture of that size, and 0 makes it free the
// block at once.
HBITMAP AddBitmap(std::uint32_t* memory, LONG width, LONG height, bool bottomUp, bool dibSection,
                  bool kept = false) {
    BitmapState state;
    state.memory = decltype(state.memory)(
        memory, gdi_detail::FreeMemory{kept ? static_cast<std::size_t>(width) * height : 0});
    state.bottomUp = bottomUp;
    state.dibSection = dibSection;
    state.surface.width = width;
    state.surface.height = height;
    if (bottomUp) {
        // Memory starts with the bottom row, so the top row is the last one and each step down
        // goes backwards. With width 4 and height 3, top is memory + 8 and step is -4, so Row(2)
        // lands at 8 - 8 = 0, the start of the block.
        state.surface.top = memory + static_cast<std::ptrdiff_t>(height - 1) * width;
        state.surface.step = -static_cast<std::ptrdiff_t>(width);
    } else {
        state.surface.top = memory;
        state.surface.step = width;
    }
    ObjectTable& table = ObjectTable::Instance();
    return static_cast<HBITMAP>(table.HandleOf(table.Add(std::move(state))));
}

// Makes a DIB section with memory from allocate(width, height).
template <class Allocate>
HBITMAP MakeDIBSection(const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                       Allocate allocate, bool kept) {
    // Cleared before the checks, so a caller finds null rather than an old pointer after a
    // refusal.
    if (bits != nullptr)
        *bits = nullptr;
    if (info == nullptr || section != nullptr ||
        (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS))
        return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // A larger biSize passes, since longer headers start with these same fields. The lowest LONG
    // is refused as a height because negating it below would overflow.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 ||
        header.biBitCount != 32 || header.biCompression != BI_RGB || header.biWidth <= 0 ||
        header.biHeight == 0 || header.biHeight == std::numeric_limits<LONG>::min())
        return nullptr;
    const bool bottomUp = header.biHeight > 0;
    const LONG height = bottomUp ? header.biHeight : -header.biHeight;
    std::uint32_t* memory = allocate(header.biWidth, height);
    if (memory == nullptr)
        return nullptr;
    if (bits != nullptr)
        *bits = memory;
    return AddBitmap(memory, header.biWidth, height, bottomUp, true, kept);
}

} // namespace

// The new context holds only stock objects, which are not counted, so no selections go up here and
// DeleteDC's releases of them do nothing.
HDC CreateCompatibleDC(HDC) {
    ObjectTable& table = ObjectTable::Instance();
    const std::uint32_t bitmap = table.DefaultBitmapIndex();
    DcState state;
    state.bitmap = bitmap;
    state.brush = table.StockIndex(WHITE_BRUSH);
    state.font = table.DefaultFontIndex();
    // A copy of the bitmap's surface, so every later change of the bitmap index must refresh it,
    // as SelectObject does.
    state.surface = std::get<BitmapState>(table.At(bitmap).state).surface;
    return static_cast<HDC>(table.HandleOf(table.Add(std::move(state))));
}

HDC CreateSinkDC(SurfaceSink* sink) {
    if (sink == nullptr)
        return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    ObjectTable& table = ObjectTable::Instance();
    DcState* state = table.Get<DcState>(dc);
    // The context borrows the sink: DeleteDC drops the pointer without deleting what it points to.
    state->sink = sink;
    // Nothing reads or writes the default bitmap through this context.
    state->surface = gdi_detail::Surface{};
    return dc;
}

// Null stands both for a handle that is no live context and for a context without a sink.
SurfaceSink* SinkOf(HDC dc) {
    const DcState* state = ObjectTable::Instance().Get<DcState>(dc);
    return state != nullptr ? state->sink : nullptr;
}

BOOL DeleteDC(HDC dc) {
    ObjectTable& table = ObjectTable::Instance();
    const std::int64_t index = table.Find(dc);
    if (index < 0)
        return FALSE;
    const auto* state = std::get_if<DcState>(&table.At(index).state);
    if (state == nullptr)
        return FALSE;
    // Copied out first, because state points into the slot that Free gives up.
    const std::uint32_t bitmap = state->bitmap;
    const std::uint32_t brush = state->brush;
    const std::uint32_t font = state->font;
    table.Free(index);
    // Each release may free its object, if DeleteObject was called on it while this context was
    // the last to hold it.
    table.Release(bitmap);
    table.Release(brush);
    table.Release(font);
    return TRUE;
}

// Returns the handle of the object selected before, or null when refused. Every refusal comes
// before the first change, so the context then keeps what it had.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    ObjectTable& table = ObjectTable::Instance();
    DcState* state = table.Get<DcState>(dc);
    const std::int64_t found = table.Find(object);
    if (state == nullptr || found < 0)
        return nullptr;
    const auto index = static_cast<std::uint32_t>(found);
    Slot& slot = table.At(index);

    // Points at the context's field for this kind of object, so that one exchange at the end
    // serves all three kinds.
    std::uint32_t* selected;
    if (const auto* bitmap = std::get_if<BitmapState>(&slot.state)) {
        selected = &state->bitmap;
        // Must come before the test of selections: the bitmap's single selection may be this
        // context's own, and selecting it again is no conflict. It also keeps the object from
        // being counted twice.
        if (index == *selected)
            return object;
        // A bitmap is drawn through one context at a time.
        if (!slot.stock && slot.selections > 0)
            return nullptr;
        state->surface = bitmap->surface;
    } else if (std::holds_alternative<BrushState>(slot.state)) {
        // Unlike a bitmap, a brush or font may be held by several contexts at once, and selections
        // counts them.
        selected = &state->brush;
        if (index == *selected)
            return object;
    } else if (std::holds_alternative<gdi_detail::FontState>(slot.state)) {
        selected = &state->font;
        if (index == *selected)
            return object;
    } else {
        return nullptr;
    }

    const std::uint32_t previous = *selected;
    // Taken before Release, which frees the previous object if its deletion was pending. The
    // handle returned is then already refused by Find.
    HGDIOBJ previousHandle = table.HandleOf(previous);
    *selected = index;
    // Stock objects are left out of the count here just as Release leaves them out, so the two
    // stay balanced.
    if (!slot.stock)
        ++slot.selections;
    table.Release(previous);
    return previousHandle;
}

BOOL DeleteObject(HGDIOBJ object) {
    ObjectTable& table = ObjectTable::Instance();
    const std::int64_t index = table.Find(object);
    if (index < 0)
        return FALSE;
    Slot& slot = table.At(index);
    // A context has to go through DeleteDC, which also releases the three objects it holds.
    if (slot.stock || std::holds_alternative<DcState>(slot.state))
        return FALSE;
    // A brush held by two contexts has selections 2: it is only marked here, its handle stops
    // working at once, and the second Release frees it.
    if (slot.selections > 0)
        slot.deletePending = true;
    else
        table.Free(index);
    return TRUE;
}

// Covers the brushes alone, numbers 0 to 5, which are also their slots. The default bitmap and
// font in the slots after them cannot be had this way.
HGDIOBJ GetStockObject(int index) {
    if (index < WHITE_BRUSH || index > NULL_BRUSH)
        return nullptr;
    ObjectTable& table = ObjectTable::Instance();
    return table.HandleOf(table.StockIndex(index));
}

// The pixels start out zeroed, and deleting the bitmap frees them. Both contexts and the last
// argument are ignored.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
    return MakeDIBSection(info, usage, bits, section, gdi_detail::AllocatePixels, false);
}

// The pixels may still show an earlier picture of the same size, so the caller must write them all
// before reading any.
HBITMAP CreateDIBSectionForOverwrite(HDC, const BITMAPINFO* info, UINT usage, void** bits) {
    return MakeDIBSection(info, usage, bits, nullptr, gdi_detail::TakePixelsForOverwrite, true);
}

void FreeKeptPictureMemory() {
    gdi_detail::FreeKeptPixels();
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (width < 0 || height < 0)
        return nullptr;
    // A zero side gives a 1 x 1 bitmap instead of a failure: 0 x 50 becomes 1 x 1, not 1 x 50.
    if (width == 0 || height == 0)
        width = height = 1;
    std::uint32_t* memory = gdi_detail::AllocatePixels(width, height);
    if (memory == nullptr)
        return nullptr;
    return AddBitmap(memory, width, height, false, false);
}

// The colour is converted once, here: RGB(255, 0, 0) is 0x000000FF and is stored as 0x00FF0000.
HBRUSH CreateSolidBrush(COLORREF color) {
    ObjectTable& table = ObjectTable::Instance();
    const std::uint32_t index = table.Add(BrushState{.pixel = gdi_detail::ToPixel(color)});
    return static_cast<HBRUSH>(table.HandleOf(index));
}

// Answers for bitmaps only. A null buffer asks for the size needed; a buffer that is too small
// gets 0 and is not written.
int GetObject(HGDIOBJ object, int bufferSize, LPVOID buffer) {
    const auto* bitmap = ObjectTable::Instance().Get<BitmapState>(object);
    if (bitmap == nullptr)
        return 0;
    constexpr int size = static_cast<int>(sizeof(BITMAP));
    if (buffer == nullptr)
        return size;
    if (bufferSize < size)
        return 0;
    // Rows have no padding, so a width of 3 gives 12 bytes. Pixels are exposed for DIB sections
    // only; for other bitmaps bmBits is null.
    const BITMAP info{.bmType = 0,
                      .bmWidth = bitmap->surface.width,
                      .bmHeight = bitmap->surface.height,
                      .bmWidthBytes = bitmap->surface.width * 4,
                      .bmPlanes = 1,
                      .bmBitsPixel = 32,
                      .bmBits = bitmap->dibSection ? bitmap->memory.get() : nullptr};
    std::memcpy(buffer, &info, sizeof info);
    return size;
}

// bits is the start of the memory block, not the top of the picture: when bottomUp is set, it is
// the bottom row. The pointer lasts as long as the bitmap does.
bool GetDCPixels(HDC dc, DCPixels* out) {
    ObjectTable& table = ObjectTable::Instance();
    const DcState* state = table.Get<DcState>(dc);
    if (state == nullptr || out == nullptr)
        return false;
    const auto& bitmap = std::get<BitmapState>(table.At(state->bitmap).state);
    out->bits = bitmap.memory.get();
    out->width = bitmap.surface.width;
    out->height = bitmap.surface.height;
    out->bytesPerRow = static_cast<std::size_t>(bitmap.surface.width) * 4;
    out->bottomUp = bitmap.bottomUp;
    return true;
}

// Stock objects and shared fonts are not counted. An object deleted while selected counts until
// its last context lets go.
DWORD GetGdiObjectCount() {
    return ObjectTable::Instance().LiveCount();
}
