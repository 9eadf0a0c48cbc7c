// A modeless window built round one owner-data table: the table asks the window for each
// cell's text as it draws it, a click on a heading sorts by that column, a row newly selected
// is handed on, and the controls keep to the window's edges as it is resized.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inventory/region_table.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_ctrl.h"

class CTableWindow : public CDialog {
public:
    CListCtrl m_table;

protected:
    CTableWindow(UINT templateId, int tableId);

    // What the table shows: how many rows and columns, and a cell's text.
    virtual std::size_t TableRowCount() const = 0;
    virtual std::size_t TableColumnCount() const = 0;
    virtual std::string TableCellText(std::size_t row, std::size_t column) const = 0;
    // A click on the heading of a column shown.
    virtual void OnTableHeadingClick(std::size_t column) = 0;
    // A row that was not selected and now is.
    virtual void OnTableRowSelected(std::size_t row) = 0;

    // Every row shown anew and none selected: the rows under each index have changed.
    void ShowTableRows();
    // A column headed by its title (with its unit), numbers on the right, at least as wide as
    // its heading.
    void InsertTableColumn(int at, const std::string& title, CellFormat format, int width);

    // How a control follows a new size of the window: it widens with it (and grows taller),
    // or keeps its size and moves with the right edge (and the bottom).
    enum class Anchor { Wider, WiderAndTaller, Right, RightAndBottom };
    // The controls' places as the template made them, and the client size: a new size moves
    // and stretches them from these. Where one of them is missing nothing moves.
    void KeepPlaces(std::initializer_list<std::pair<int, Anchor>> controls);

    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    void OnSize(UINT type, int cx, int cy);
    LRESULT OnNotify(WPARAM, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    struct Place {
        int id;
        Anchor anchor;
        CRect rect;
    };
    struct Places {
        std::vector<Place> controls;
        int width = 0;
        int height = 0;
    };

    const int m_tableId;
    std::optional<Places> m_places;
    // The text handed to the table for the cell it asked for last.
    std::string m_cellText;
};

// A column's heading: its title, and its unit where it has one.
std::string ColumnHeading(const std::string& title, CellFormat format);

// The whole text of a control, such as what is typed in an edit box.
std::string WindowTextOf(const CWnd& control);
