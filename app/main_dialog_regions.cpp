// The main dialog's side of the Regions window: opening it beside the dialog. The window is a
// view of the process on show and follows it by itself.
#include "app/main_dialog.h"

#include "res/resource_ids.h"

#include <algorithm>

namespace {

// Between the main dialog and the Regions window, in pixels.
constexpr int kGap = 16;

} // namespace

void CMainDialog::OnViewRegions() {
    if (!m_regionsWindow) {
        m_regionsWindow = std::make_unique<CRegionsWindow>(m_document);
        if (!m_regionsWindow->Create(IDD_REGIONS, this)) {
            m_regionsWindow.reset();
            return;
        }
        // Beside the main dialog, where it covers none of the map: to its right, else to its
        // left, else as far right as the screen goes.
        CRect main;
        GetClientRect(&main);
        ClientToScreen(&main);
        CRect own;
        m_regionsWindow->GetClientRect(&own);
        const int screen = GetSystemMetrics(SM_CXSCREEN);
        int x = main.right + kGap;
        if (x + own.Width() > screen)
            x = main.left - kGap - own.Width() >= 0 ? main.left - kGap - own.Width()
                                                    : std::max(0, screen - own.Width());
        m_regionsWindow->MoveWindow(x, main.top, own.Width(), own.Height());
    }
    m_regionsWindow->Open();
}
