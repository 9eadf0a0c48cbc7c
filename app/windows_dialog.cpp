/*
 * Lets the user pick one address window from a list. OnInitDialog adds the rows in the order of
 * m_windows, so a row number is also an index into that vector, and OnOK relies on this to turn
 * the selection into a base. Sorting the list alone would break that link. Until OnOK accepts a
 * row, m_chosen stays at the base passed in as shown.
 */
#include "app/windows_dialog.h"

#include <cstdio>
#include <utility>

#include "inventory/name_text.h"
#include "res/resource_ids.h"

BEGIN_MESSAGE_MAP(CWindowsDialog, CDialog)
ON_NOTIFY(NM_DBLCLK, IDC_WINDOWS_LIST, &CWindowsDialog::OnDblClkList)
END_MESSAGE_MAP()

CWindowsDialog::CWindowsDialog(std::vector<AddressWindow> windows, ULONGLONG shown, CWnd* parent)
    : CDialog(IDD_WINDOWS, parent), m_windows(std::move(windows)), m_shown(shown), m_chosen(shown) {
}

void CWindowsDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WINDOWS_LIST, m_list);
}

BOOL CWindowsDialog::OnInitDialog() {
    // Runs DoDataExchange, which attaches m_list to its control, so it has to come before the list
    // is filled.
    CDialog::OnInitDialog();
    m_list.InsertColumn(0, "Base", LVCFMT_LEFT, 150);
    m_list.InsertColumn(1, "Holds", LVCFMT_LEFT, 400);
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        char base[32];
        std::snprintf(base, sizeof base, "0x%016llx",
                      static_cast<unsigned long long>(m_windows[i].base));
        const int row = m_list.InsertItem(static_cast<int>(i), base);
        m_list.SetItemText(row, 1, PrintableName(m_windows[i].summary).c_str());
        if (m_windows[i].base == m_shown) {
            m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            m_list.EnsureVisible(row, FALSE);
        }
    }
    return TRUE;
}

void CWindowsDialog::OnOK() {
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    // Returning without the base call keeps the dialog open when nothing is selected.
    if (row < 0 || static_cast<std::size_t>(row) >= m_windows.size())
        return;
    m_chosen = m_windows[static_cast<std::size_t>(row)].base;
    CDialog::OnOK();
}

void CWindowsDialog::OnDblClkList(NMHDR* /*header*/, LRESULT* /*result*/) {
    OnOK();
}
