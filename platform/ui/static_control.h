// CStatic: a static control (text, a picture, or a surface that its owner paints).
#pragma once

#include "platform/ui/commctrl.h"
#include "platform/ui/wnd.h"

class CStatic : public CWnd {
public:
    // A static control of the "Static" class: text (SS_LEFT word-wrapped,
    // SS_CENTER, SS_RIGHT; "&" marks a mnemonic unless SS_NOPREFIX), or a picture
    // (SS_BITMAP, centred with SS_CENTERIMAGE), in a sunken frame with SS_SUNKEN.
    // Without SS_NOTIFY it takes no mouse input: presses, moves, double clicks
    // and wheel turns over it reach the window beneath, in that window's client
    // coordinates.
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);

    // STM_SETIMAGE with IMAGE_BITMAP: returns the bitmap shown before.
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;
};
