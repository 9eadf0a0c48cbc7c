// CDC: a device context object over a memory context of the drawing layer.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_objects.h"

struct DcHandles {
    static bool Valid(HDC) { return true; }
    static BOOL Delete(HDC dc) { return ::DeleteDC(dc); }
};

// Deletes the context it holds when destroyed.
class CDC : public CHandleWrapper<HDC, DcHandles> {
public:
    // The held context, under the name drawing code knows it by.
    HDC& m_hDC = m_hObject;

    CDC() = default;
    virtual ~CDC() = default;

    // A memory context compatible with dc, or with the screen when dc is null.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC() { return DeleteHandle(); }
    HDC GetSafeHdc() const { return m_hDC; }

    // Each returns the previously selected object of the same kind, or null.
    HGDIOBJ SelectGdiObject(HGDIOBJ object);
    // A bitmap, a brush or a font.
    HGDIOBJ SelectObject(CGdiObject* object);
    HGDIOBJ SelectStockObject(int index);

    void FillRect(const RECT* rect, CBrush* brush);
    void FrameRect(const RECT* rect, CBrush* brush);
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const;
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(POINT point) const;

    // Virtual so that a context drawing on screen can take the pixels over.
    virtual BOOL BitBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY,
                        DWORD rop);
    virtual BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY,
                            int srcWidth, int srcHeight, DWORD rop);
};
