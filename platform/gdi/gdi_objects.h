// Owning wrappers of bitmap, brush and font handles.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/handle_wrapper.h"

class CDC;

struct GdiObjectHandles {
    static bool Valid(HGDIOBJ) { return true; }
    static BOOL Delete(HGDIOBJ object) { return ::DeleteObject(object); }
};

// Owns at most one drawing object and deletes it when destroyed.
class CGdiObject : public CHandleWrapper<HGDIOBJ, GdiObjectHandles> {
public:
    CGdiObject() = default;
    virtual ~CGdiObject() = default;

    // Deletes the owned object (if any) and forgets it, whether or not the
    // layer accepted the deletion.
    BOOL DeleteObject() { return DeleteHandle(); }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
};

class CBitmap : public CGdiObject {
public:
    // A top-down 32-bit black bitmap; the context only names the screen.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    int GetBitmap(BITMAP* info) const;
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color);
    BOOL CreateSolidBrush(COLORREF color);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};
