// A program started under the tool: shown from its first moments, watched until it ends,
// and ended with the window when the command line asked for that.
#include "app/main_dialog.h"

#include <cstdio>
#include <string>

#include "platform/ui/commctrl.h"

namespace {

// How often the child's end is looked for; the look does not wait.
constexpr UINT kChildPollMs = 200;

} // namespace

void CMainDialog::SetStartChild(DWORD processId, bool killOnExit) {
    m_startProcess = processId;
    m_child = processId;
    m_killChildOnExit = killOnExit;
}

void CMainDialog::WatchChild() {
    if (m_child != 0)
        SetTimer(kChildTimer, kChildPollMs);
}

void CMainDialog::CheckChild() {
    DWORD status = STILL_ACTIVE;
    if (GetChildExitCode(m_child, &status) && status == STILL_ACTIVE)
        return;
    KillTimer(kChildTimer);
    const DWORD ended = m_child;
    m_child = 0;
    // The map keeps the last picture of it; its tree label and the terminal say it has gone.
    const std::string said = "exited with status " + std::to_string(status);
    if (HTREEITEM root = RootOfProcess(ended)) {
        const std::string text =
            std::string(static_cast<LPCSTR>(m_processTree.GetItemText(root))) + " (" + said + ")";
        m_processTree.SetItem(root, TVIF_TEXT, text.c_str(), 0, 0, 0, 0, 0);
    }
    std::fprintf(stderr, "memscape: process %u %s; its last picture stays on show\n", ended,
                 said.c_str());
}

void CMainDialog::EndChild() {
    if (m_child != 0 && m_killChildOnExit)
        TerminateChildProcess(m_child);
}
