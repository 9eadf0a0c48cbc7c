// The main dialog's side of the Processes window: opening it where it covers least of the
// dialog.
#include "app/main_dialog.h"

#include "app/window_placement.h"
#include "res/resource_ids.h"

void CMainDialog::OnViewProcesses() {
    if (!m_processesWindow) {
        m_processesWindow = std::make_unique<CProcessesWindow>(m_document);
        if (!m_processesWindow->Create(IDD_PROCESSES, this)) {
            m_processesWindow.reset();
            return;
        }
        PlaceBeside(*m_processesWindow, *this);
    }
    m_processesWindow->ShowWindow(SW_SHOW);
    m_processesWindow->Refresh();
}
