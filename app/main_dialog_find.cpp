// The main dialog's side of Find: the Edit menu, its commands, and showing a hit.
#include "app/find_dialog.h"
#include "app/main_dialog.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"

namespace {
constexpr ULONGLONG kWindowSize = 0x100000000ULL;
constexpr DWORD kDumpRowBytes = 16;
} // namespace

void CMainDialog::AddEditMenu() {
    CMenu* edit = GetTopMenu("&Edit");
    if (edit == nullptr)
        return;
    edit->AppendMenu(MF_STRING, ID_EDIT_FIND, "&Find...\tCtrl+F");
    edit->AppendMenu(MF_STRING, ID_EDIT_FIND_NEXT, "Find &Next\tF3");
    edit->AppendMenu(MF_STRING, ID_EDIT_FIND_PREVIOUS, "Find &Previous\tShift+F3");
    DrawMenuBar();
}

void CMainDialog::OnEditFind() {
    // Made on first use and kept, so reopening reuses the same object.
    if (!m_findDialog)
        m_findDialog = std::make_unique<CFindDialog>(this);
    m_findDialog->Open();
}

void CMainDialog::OnEditFindNext() {
    // With no Find window there is nothing to step through, so the shortcut opens one.
    if (!m_findDialog)
        OnEditFind();
    else
        m_findDialog->Step(+1);
}

void CMainDialog::OnEditFindPrevious() {
    if (!m_findDialog)
        OnEditFind();
    else
        m_findDialog->Step(-1);
}

void CMainDialog::ShowSearchHit(ULONGLONG address) {
    if (m_shown.process < 0)
        return;
    // Clears the low 32 bits: 0x7f0000001234 gives base 0x7f0000000000 and offset 0x1234.
    const ULONGLONG base = address & ~(kWindowSize - 1);
    // A hit in the window on show needs no rescan.
    if (base != m_shown.window)
        ShowAddressWindow(base);
    const DWORD offset = static_cast<DWORD>(address - base);
    // The mask rounds down correctly only for a power-of-two page size.
    const DWORD page = offset & ~(m_processTable.GetPageSize() - 1);
    m_addressMap.CentreOnAddress(page);
    ShowPageContents(page);
    // The dump must be filled before its row is selected. Offset 0x1234 in page 0x1000 is byte
    // 564, so row 35.
    const int row = static_cast<int>((offset - page) / kDumpRowBytes);
    m_contentsList.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_contentsList.EnsureVisible(row, FALSE);
}
