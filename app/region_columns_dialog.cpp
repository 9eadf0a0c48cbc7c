/*
 * Offers the table's columns as check boxes and hands back the checked ones as a sorted list of
 * column indexes. The constructor copies titles and shown flags out of the table, OnInitDialog
 * puts them on the boxes, and OnOK reads the boxes back through InShownOrder. Box number, title
 * and column index are the same number throughout, which ties the three steps together.
 */
#include "app/region_columns_dialog.h"

#include <algorithm>

#include "platform/ui/commctrl.h"
#include "res/resource_ids.h"

std::vector<std::size_t> InShownOrder(std::vector<std::size_t> columns) {
    // Name and Change get places past the end of the standard columns, so among those they sort
    // last, Name before Change.
    constexpr std::size_t kLast = CRegionTable::kStandardColumns;
    const auto place = [](std::size_t column) -> std::size_t {
        return column == CRegionTable::kName     ? kLast
               : column == CRegionTable::kChange ? kLast + 1
                                                 : column;
    };
    std::sort(columns.begin(), columns.end(),
              [&](std::size_t a, std::size_t b) { return place(a) < place(b); });
    // unique drops only neighbours, so it has to run after the sort.
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

CRegionColumnsDialog::CRegionColumnsDialog(const CRegionTable& table, CWnd* parent)
    : CDialog(IDD_REGION_COLUMNS, parent) {
    // The smaller of the two counts bounds m_titles and m_shown alike, so one index is valid in
    // both.
    const std::size_t count = std::min<std::size_t>(table.Columns().size(), kRegionColumnBoxes);
    m_shown.assign(count, false);
    for (std::size_t c = 0; c < count; ++c)
        m_titles.push_back(table.Columns()[c].title);
    for (const std::size_t c : table.ShownColumns())
        if (c < count)
            m_shown[c] = true;
}

BOOL CRegionColumnsDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    for (UINT i = 0; i < kRegionColumnBoxes; ++i) {
        CWnd* box = GetDlgItem(static_cast<int>(IDC_REGION_COLUMN_FIRST + i));
        if (box == nullptr)
            continue;
        // A box beyond the last title has no column to stand for; it is hidden here, and OnOK
        // never asks for its state.
        if (i >= m_titles.size()) {
            box->ShowWindow(SW_HIDE);
            continue;
        }
        box->SetWindowText(m_titles[i].c_str());
        CheckDlgButton(static_cast<int>(IDC_REGION_COLUMN_FIRST + i),
                       m_shown[i] ? BST_CHECKED : BST_UNCHECKED);
    }
    return TRUE;
}

void CRegionColumnsDialog::OnOK() {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < m_titles.size(); ++i)
        if (IsDlgButtonChecked(static_cast<int>(IDC_REGION_COLUMN_FIRST + i)) == BST_CHECKED)
            chosen.push_back(i);
    if (chosen.empty()) {
        MessageBox("Choose at least one column.", nullptr, MB_OK);
        return;
    }
    // Stored before the base class ends the dialog, so Chosen() is filled by the time DoModal
    // returns IDOK.
    m_chosen = InShownOrder(std::move(chosen));
    CDialog::OnOK();
}
