// The list of every address window of the process on show, with what each holds; the one
// chosen is shown. Reached from View > Address Window > More... when the menu holds only
// some of them.
#pragma once

#include <vector>

#include "inventory/process_table.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_ctrl.h"

class CWindowsDialog : public CDialog {
public:
    // shown is the base of the window on show, which starts selected.
    CWindowsDialog(std::vector<AddressWindow> windows, ULONGLONG shown, CWnd* parent = nullptr);

    // The base of the window chosen, once the run ended with IDOK.
    ULONGLONG Chosen() const { return m_chosen; }

    CListCtrl m_list;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDblClkList(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    std::vector<AddressWindow> m_windows;
    ULONGLONG m_shown;
    ULONGLONG m_chosen = 0;
};
