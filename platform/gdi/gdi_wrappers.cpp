// CBitmap and CBrush.
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"

// The create functions refuse before creating, so a refused object cannot leak.
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    if (m_hObject != nullptr)
        return FALSE;
    return Attach(
        ::CreateCompatibleBitmap(dc != nullptr ? dc->GetSafeHdc() : nullptr, width, height));
}

int CBitmap::GetBitmap(BITMAP* info) const {
    return ::GetObject(m_hObject, static_cast<int>(sizeof(BITMAP)), info);
}

CBrush::CBrush(COLORREF color) {
    CreateSolidBrush(color);
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    if (m_hObject != nullptr)
        return FALSE;
    return Attach(::CreateSolidBrush(color));
}
