// CWinApp: the application object, its title and its event table.
#pragma once

#include <string>

#include "platform/ui/cmd_target.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_messages.h"

class CWnd;

class CWinApp : public CCmdTarget {
public:
    // The one application object of the program; its title is appName, or the
    // executable's file name without its extension when appName is null.
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    // The program's work; the entry point returns its result.
    virtual BOOL InitInstance();

    CWnd* m_pMainWnd = nullptr;
    LPCSTR m_pszAppName = nullptr;
    int m_argc = 0;
    char** m_argv = nullptr;

    // The framework's Help command: there is no help file here, so it does nothing.
    void OnHelp();

private:
    std::string m_appName;
};

// Starts the window system and runs the application object's InitInstance;
// its result. A program's main may do its own work first (answer --help
// without a display, say) and then call this.
int AfxWinMain(int argc, char** argv);

// The application object, or null before it is made and after it is gone.
CWinApp* AfxGetApp();
// The application's main window, or null.
CWnd* AfxGetMainWnd();
// The application's title: its name, or the executable's name without its extension.
LPCSTR AfxGetAppTitle();
// The program's one module; resources are looked up in it.
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxFindResourceHandle(LPCSTR name, UINT type);
