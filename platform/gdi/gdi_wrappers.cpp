// CGdiObject, CBitmap and CBrush.
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"

CGdiObject::~CGdiObject() {
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (m_hObject != nullptr || object == nullptr)
        return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (m_hObject == nullptr)
        return FALSE;
    return ::DeleteObject(Detach());
}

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
