// CSliderCtrl: the track bar ("msctls_trackbar32").
#pragma once

#include "platform/ui/commctrl.h"
#include "platform/ui/wnd.h"

class CSliderCtrl : public CWnd {
public:
    // Vertical with TBS_VERT; with WS_DISABLED it takes neither the focus nor
    // any input, which makes a plain divider line of it.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    int GetPos() const;
    void SetPos(int pos);
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    int GetRangeMin() const;
    int GetRangeMax() const;
};
