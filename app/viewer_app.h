// The application object: builds the main dialog and runs it.
#pragma once

#include "app/command_line.h"
#include "platform/ui/win_app.h"

class CViewerApp : public CWinApp {
public:
    CViewerApp();

    // Runs the whole program and always returns FALSE: there is no message loop
    // beyond the main dialog's own.
    BOOL InitInstance() override;

    // What the command line asked to show at start.
    CommandLine m_start;
    // The program's exit status: 2 when the program to start could not be started.
    int m_exitStatus = 0;

protected:
    DECLARE_MESSAGE_MAP()
};

extern CViewerApp theApp;
