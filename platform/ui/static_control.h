// CStatic: a static control (text, or a surface that its owner paints).
#pragma once

#include "platform/ui/wnd.h"

class CStatic : public CWnd {
public:
    // A static control showing text. Without SS_NOTIFY it takes no mouse input:
    // presses, moves, double clicks and wheel turns over it reach the window
    // beneath, in that window's client coordinates.
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
};
