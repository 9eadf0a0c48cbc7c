// CProgressCtrl: the progress bar ("msctls_progress32").
#pragma once

#include "platform/ui/commctrl.h"
#include "platform/ui/wnd.h"

class CProgressCtrl : public CWnd {
public:
    // A bar from 0 to 100 at 0 until told otherwise.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Each sends the class's message (PBM_*). A position outside the range is
    // held at its nearer end.
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // Returns the position before.
    int SetPos(int pos);
    int GetPos() const;
    int OffsetPos(int delta);
};
