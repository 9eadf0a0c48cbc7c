// CDC over the drawing layer's memory contexts.
#include "platform/gdi/dc.h"

// Refuses when a context is already held, because overwriting the handle would leak it; call
// DeleteDC first to reuse the object.
BOOL CDC::CreateCompatibleDC(CDC* dc) {
    if (m_hDC != nullptr)
        return FALSE;
    // The leading :: is needed here and below, since the plain name would find the member
    // function. m_hDC refers to the base class's handle, so this assignment also hands over
    // ownership.
    m_hDC = ::CreateCompatibleDC(dc != nullptr ? dc->m_hDC : nullptr);
    return m_hDC != nullptr;
}

HGDIOBJ CDC::SelectGdiObject(HGDIOBJ object) {
    return ::SelectObject(m_hDC, object);
}

// A null object returns null and leaves the current selection as it is.
HGDIOBJ CDC::SelectObject(CGdiObject* object) {
    return object != nullptr ? SelectGdiObject(object->m_hObject) : nullptr;
}

HGDIOBJ CDC::SelectStockObject(int index) {
    return SelectGdiObject(::GetStockObject(index));
}

void CDC::FillRect(const RECT* rect, CBrush* brush) {
    if (brush != nullptr)
        ::FillRect(m_hDC, rect, *brush);
}

void CDC::FrameRect(const RECT* rect, CBrush* brush) {
    if (brush != nullptr)
        ::FrameRect(m_hDC, rect, *brush);
}

// Returns the previous mode, which a caller can keep and pass back to restore it.
int CDC::SetStretchBltMode(int mode) {
    return ::SetStretchBltMode(m_hDC, mode);
}

int CDC::GetStretchBltMode() const {
    return ::GetStretchBltMode(m_hDC);
}

// Gives CLR_INVALID for a point outside the selected bitmap.
COLORREF CDC::GetPixel(int x, int y) const {
    return ::GetPixel(m_hDC, x, y);
}

COLORREF CDC::GetPixel(POINT point) const {
    return ::GetPixel(m_hDC, point.x, point.y);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, width, height, src != nullptr ? src->m_hDC : nullptr, srcX, srcY,
                    rop);
}

// Fails for any rop but SRCCOPY, and when either context draws to a sink; BitBlt accepts a sink as
// its destination.
BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY,
                     int srcWidth, int srcHeight, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, width, height, src != nullptr ? src->m_hDC : nullptr, srcX,
                        srcY, srcWidth, srcHeight, rop);
}
