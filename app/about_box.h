// The About box: version, notice, remarks and contact.
#pragma once

#include "platform/ui/dialog.h"

class CAboutBox : public CDialog {
public:
    CAboutBox();

protected:
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
