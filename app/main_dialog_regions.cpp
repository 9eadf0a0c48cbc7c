// The main dialog's side of the Regions window: opening it where it covers least of the
// dialog. The window is a view of the process on show and follows it by itself.
#include "app/main_dialog.h"

#include "app/window_placement.h"
#include "res/resource_ids.h"

void CMainDialog::OnViewRegions() {
    if (!m_regionsWindow) {
        m_regionsWindow = std::make_unique<CRegionsWindow>(m_document);
        if (!m_regionsWindow->Create(IDD_REGIONS, this)) {
            m_regionsWindow.reset();
            return;
        }
        // Where it covers least of the dialog, wide enough for every column where the
        // screen is.
        const SIZE whole = m_regionsWindow->WholeSize();
        PlaceBeside(*m_regionsWindow, *this, whole.cx, whole.cy);
    }
    m_regionsWindow->Open();
}
