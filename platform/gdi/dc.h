// CDC: a device context object over a memory context of the drawing layer.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_objects.h"

class CDC {
public:
    HDC m_hDC = nullptr;

    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    // Deletes the context it holds.
    virtual ~CDC();

    // A memory context compatible with dc, or with the screen when dc is null.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    BOOL Attach(HDC dc);
    HDC Detach();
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
