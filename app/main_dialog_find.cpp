// The main dialog's side of Find: the Edit menu and its commands.
#include "app/find_dialog.h"
#include "app/main_dialog.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"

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
    // The window is made at the first use and kept in m_findDialog, so later calls open the same
    // object again.
    if (!m_findDialog)
        m_findDialog = std::make_unique<CFindDialog>(m_document, this);
    m_findDialog->Open();
}

// With no Find window yet there is nothing to step through, so the first F3 opens the window
// instead, and later ones step it forward.
void CMainDialog::OnEditFindNext() {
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
