// The main dialog's side of the Processes window: opening it where it covers least of the
// dialog, and showing the process chosen in it.
#include "app/main_dialog.h"

#include "res/resource_ids.h"

#include <algorithm>

namespace {

// Between the main dialog and the window, in pixels.
constexpr int kGap = 16;

int Overlap(const CRect& a, const CRect& b) {
    const int width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// Where a window of that size covers least of main on a screen of that size: to its right, to
// its left, below or above it (each kept on the screen), the first of those that ties.
CPoint LeastCovering(const CRect& main, int width, int height, int screenWidth, int screenHeight) {
    const auto clamp = [](int at, int size, int screen) {
        return std::max(0, std::min(at, screen - size));
    };
    const CPoint candidates[] = {
        {main.right + kGap, main.top},
        {main.left - kGap - width, main.top},
        {main.left, main.bottom + kGap},
        {main.left, main.top - kGap - height},
    };
    CPoint best;
    int least = -1;
    for (const CPoint& at : candidates) {
        const int x = clamp(at.x, width, screenWidth);
        const int y = clamp(at.y, height, screenHeight);
        const int covered = Overlap(main, CRect(x, y, x + width, y + height));
        if (least < 0 || covered < least) {
            least = covered;
            best = CPoint(x, y);
        }
    }
    return best;
}

} // namespace

void CMainDialog::OnViewProcesses() {
    if (!m_processesWindow) {
        m_processesWindow = std::make_unique<CProcessesWindow>(this);
        if (!m_processesWindow->Create(IDD_PROCESSES, this)) {
            m_processesWindow.reset();
            return;
        }
        CRect main;
        GetWindowRect(&main);
        CRect own;
        m_processesWindow->GetWindowRect(&own);
        const CPoint at =
            LeastCovering(main, own.Width(), own.Height(), GetSystemMetrics(SM_CXSCREEN),
                          GetSystemMetrics(SM_CYSCREEN));
        m_processesWindow->MoveWindow(at.x, at.y, own.Width(), own.Height());
    }
    m_processesWindow->ShowWindow(SW_SHOW);
    m_processesWindow->Refresh();
}

void CMainDialog::ShowProcess(DWORD processId) {
    LONG row = m_processTable.FindProcessRow(processId);
    if (row < 0) {
        // Started since the tree was filled: the list is taken anew to have it.
        RefreshProcesses();
        row = m_processTable.FindProcessRow(processId);
    }
    if (row < 0)
        return;
    for (HTREEITEM root = m_processTree.GetRootItem(); root != nullptr;
         root = m_processTree.GetNextSiblingItem(root)) {
        if (static_cast<LONG>(m_processTree.GetItemData(root)) == row) {
            m_processTree.SelectItem(root);
            m_processTree.EnsureVisible(root);
            break;
        }
    }
    // A row the tree does not list (a kernel thread's, while they are hidden) is shown all
    // the same; one it lists was picked by its selection already.
    PickProcess(row);
}
