// The application object: builds the main dialog and runs it.
#pragma once

#include "platform/ui/win_app.h"

class CViewerApp : public CWinApp {
public:
    CViewerApp();

    // Runs the whole program and always returns FALSE: there is no message loop
    // beyond the main dialog's own.
    BOOL InitInstance() override;

protected:
    DECLARE_MESSAGE_MAP()
};

extern CViewerApp theApp;
