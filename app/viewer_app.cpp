// Start-up: the one dialog is the whole program.
#include "app/viewer_app.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_dialog.h"
#include "res/memscape_resources.h"

BEGIN_MESSAGE_MAP(CViewerApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CViewerApp theApp;

CViewerApp::CViewerApp() {
    AfxSetResourceTable(&MemscapeResources());
}

BOOL CViewerApp::InitInstance() {
    CMainDialog dialog;
    if (m_start.processId != 0) {
        dialog.SetStartProcess(m_start.processId, m_start.window);
        dialog.SetStartWhole(m_start.wholeProcess);
    }
    dialog.SetColourByResidency(m_start.byResidency);
    if (m_start.frameColours)
        dialog.SetColourByFrames(*m_start.frameColours);
    // The child starts once a window can show it, and is shown from its first moments.
    if (!m_start.program.empty()) {
        DWORD child = 0;
        if (const int error = SpawnChildProcess(m_start.program, &child)) {
            const std::string& name = m_start.program.front();
            // A name without a slash was looked up on PATH, and no folder there holds it.
            const bool notOnPath = error == ENOENT && name.find('/') == std::string::npos;
            std::fprintf(stderr, "memscape: cannot start '%s': %s\n", name.c_str(),
                         notOnPath ? "not found on PATH" : std::strerror(error));
            m_exitStatus = 2;
            return FALSE;
        }
        dialog.SetStartChild(child, m_start.killOnExit);
    }
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
