// Columns... of the Regions window: a check box for each column of the region table, those
// on show checked; OK shows the columns checked, in the table's order with Name and Change
// last, as the default set has them.
#pragma once

#include <string>
#include <vector>

#include "inventory/region_table.h"
#include "platform/ui/dialog.h"

class CRegionColumnsDialog : public CDialog {
public:
    CRegionColumnsDialog(const CRegionTable& table, CWnd* parent = nullptr);

    // The columns checked, once the run ended with IDOK.
    const std::vector<std::size_t>& Chosen() const { return m_chosen; }

protected:
    BOOL OnInitDialog() override;
    // Keeps the box open while no column is checked.
    void OnOK() override;

private:
    std::vector<std::string> m_titles;
    std::vector<bool> m_shown;
    std::vector<std::size_t> m_chosen;
};

// The columns in the order the table shows them: the table's order, Name and then Change
// after the others.
std::vector<std::size_t> InShownOrder(std::vector<std::size_t> columns);
