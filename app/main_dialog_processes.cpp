// The main dialog's side of the Processes window: opening it where it covers least of the
// dialog.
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
        m_processesWindow = std::make_unique<CProcessesWindow>(m_document);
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
