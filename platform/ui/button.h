// CButton: push buttons, check boxes and group boxes of the "Button" class.
#pragma once

#include "platform/ui/commctrl.h"
#include "platform/ui/wnd.h"

class CButton : public CWnd {
public:
    // A button of the kind style names (BS_PUSHBUTTON, BS_DEFPUSHBUTTON,
    // BS_CHECKBOX, BS_AUTOCHECKBOX, BS_GROUPBOX, with BS_PUSHLIKE and BS_BITMAP).
    BOOL Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Each of these sends the class's message, so a bound template control and a
    // bare SendMessageA to it behave the same.
    void SetCheck(int check);
    int GetCheck() const;
    UINT GetState() const;
    void SetState(BOOL pushed);
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;
};
