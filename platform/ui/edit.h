// CEdit: the single-line edit control ("Edit").
#pragma once

#include "platform/ui/commctrl.h"
#include "platform/ui/wnd.h"

class CEdit : public CWnd {
public:
    // ES_LEFT, ES_CENTER or ES_RIGHT, with ES_AUTOHSCROLL, ES_READONLY and
    // ES_PASSWORD; a frame with WS_BORDER or WS_EX_CLIENTEDGE. Its text is the
    // window text (Get/SetWindowText); every change of it, typed or set, sends
    // EN_CHANGE to the parent (ON_EN_CHANGE).
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Each sends the class's message (EM_*).
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE);
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    void SetLimitText(UINT maximum);
    UINT GetLimitText() const;
};
