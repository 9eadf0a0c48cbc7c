// The Usage box: how to read and move over the map.
#pragma once

#include "platform/ui/dialog.h"

class CUsageBox : public CDialog {
public:
    explicit CUsageBox(CWnd* parent = nullptr);

protected:
    DECLARE_MESSAGE_MAP()
};
