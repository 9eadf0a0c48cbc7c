// The main dialog's side of the Regions window: opening it, keeping it on the process and
// window on show, and showing in the map what is chosen in it.
#include "app/main_dialog.h"

#include "res/resource_ids.h"

#include <algorithm>

namespace {

constexpr ULONGLONG kWindowSize = 0x100000000ULL;
// Between the main dialog and the Regions window, in pixels.
constexpr int kGap = 16;

} // namespace

void CMainDialog::OnViewRegions() {
    if (!m_regionsWindow) {
        m_regionsWindow = std::make_unique<CRegionsWindow>(this);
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
        if (m_comparing)
            m_regionsWindow->SetComparison(m_changes.Shared());
    }
    m_regionsWindow->ShowWindow(SW_SHOW);
    FollowInRegions(true);
}

void CMainDialog::FollowInRegions(bool reread) {
    // A closed window reads nothing: sizes cost the target a walk of its page tables.
    if (!m_regionsWindow || !m_regionsWindow->IsWindowVisible())
        return;
    const ULONGLONG window = m_shown.window;
    if (!reread) {
        m_regionsWindow->SetWindowBase(window);
        return;
    }
    const LONG process = m_shown.process;
    const ProcessEntry* entry = process >= 0 ? m_processTable.GetProcessEntry(process) : nullptr;
    m_regionsWindow->ShowProcess(entry != nullptr ? entry->m_processId : 0, window);
}

void CMainDialog::ShowWindowOf(ULONGLONG address) {
    const ULONGLONG base = address - address % kWindowSize;
    if (base != m_shown.window)
        ShowAddressWindow(base);
}

void CMainDialog::ShowRegionStart(ULONGLONG address) {
    if (m_shown.process < 0)
        return;
    ShowWindowOf(address);
    ShowPageContents(static_cast<DWORD>(address - m_shown.window));
}
