// Start-up: the one dialog is the whole program.
#include "app/viewer_app.h"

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
    if (m_start.processId != 0)
        dialog.SetStartProcess(m_start.processId, m_start.window);
    dialog.SetColourByResidency(m_start.byResidency);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
