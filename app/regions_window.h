// The Regions window: every mapping of the process on show with its sizes, the totals by
// kind, the strip of the whole address space, a filter and Export.... Modeless, beside the
// main dialog: a view of the process on show, which it reads there and asks to show what is
// chosen in it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/document/shown_process.h"
#include "app/table_window.h"
#include "inventory/process_table.h"
#include "inventory/region_export.h"
#include "inventory/region_groups.h"
#include "inventory/region_table.h"
#include "inventory/snapshot_compare.h"
#include "map/region_strip.h"
#include "platform/ui/background_job.h"
#include "platform/ui/edit.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/static_control.h"

class CRegionsWindow : public CTableWindow, public CShownProcessView {
public:
    explicit CRegionsWindow(CShownProcess& document);
    ~CRegionsWindow() override;

    // Shows the window and reads the regions of the process on show and their sizes on a
    // worker thread, shown once read.
    void Open();
    // Selects the row of the mapping that holds the address, when one shows it.
    void SelectAddress(ULONGLONG address);
    // Whether a read is under way.
    bool IsLoading() const;
    // The window's size at which its table shows every column whole (once made).
    SIZE WholeSize();
    // While a comparison with a snapshot is on show, the Change column says what changed of
    // each region, and "Changed only" keeps the rows that changed.
    // The words of what changed of a region since the snapshot; "" when nothing did or no
    // comparison is on show.
    std::string ChangeOf(const Region& region) const;
    void SetChangedOnly(bool changedOnly);
    // Group by file: one row per mapped file, its mappings on show summed, a double click on
    // it showing its mappings under it (and hiding them again).
    void SetGroupByFile(bool byFile);
    bool GroupsByFile() const { return m_byFile; }
    // The columns the table shows (Columns... chooses them), as indexes of the model's.
    void SetShownColumns(std::vector<std::size_t> columns);
    // The rows the table shows: the model's, or grouped by file.
    std::size_t ShownRowCount() const;
    // A shown row's cell as the table writes it.
    std::string ShownCellText(std::size_t row, std::size_t column) const;

    // Writes the totals and the rows on show to a file: CSV, or JSON when the name ends in
    // ".json". FALSE, with a message box saying why, when it cannot be written.
    BOOL ExportTo(const std::string& path);

    CRegionTable m_model;
    std::size_t m_tableColumns = 0; // of the model's, shown in the table
    void AddTableColumns();
    CListCtrl m_totals;
    CRegionStrip m_strip;
    CEdit m_filter;
    CStatic m_note;
    CFileGroupRows m_groups;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnUpdate(CShownProcessView* sender, UINT hint) override;

    std::size_t TableRowCount() const override;
    std::size_t TableColumnCount() const override;
    std::string TableCellText(std::size_t row, std::size_t column) const override;
    void OnTableHeadingClick(std::size_t column) override;
    // A mapping's row shows the mapping (in Whole Process, all its cells); a file's, its
    // first address.
    void OnTableRowSelected(std::size_t row) override;

    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnFilterChange();
    void OnChangedOnly();
    void OnGroupByFile();
    void OnColumns();
    void OnDblClkTable(NMHDR* header, LRESULT* result);
    void OnGetInfoTip(NMHDR* header, LRESULT* result);
    void OnExport();
    // Marks the sorted column in the header, where it is shown.
    void ShowSortArrow();
    LRESULT OnRegionsRead(WPARAM cancelled, LPARAM);

    DECLARE_MESSAGE_MAP()

private:
    // What a read gives: the regions, and why their sizes are missing.
    struct Reading {
        RegionList list;
        std::string note;
        std::string listsNote;
        LONG code = 0;
        DWORD processId = 0;
        std::string executable;
    };

    void ShowModel();
    // The table's rows shown anew from the model (grouped again when grouped).
    void ShowRows();
    // The table's columns as the model shows them.
    void MakeColumns();
    // The address a shown row stands for: its mapping's start, or its file's first.
    ULONGLONG RowAddress(std::size_t row) const;
    void FillTotals();
    // Reads the process on show: now, or once the read under way has ended.
    void Read();
    void StartReading();

    CShownProcess& m_document;
    CResultJob<Reading> m_job;
    // Whose regions show: the heading of an export.
    RegionOwner m_shown;
    // A process asked for while a read was under way: read once that one ends.
    bool m_readAgain = false;
    // Selection set by the program, not the user: it moves nothing in the map.
    bool m_selecting = false;
    bool m_changedOnly = false;
    bool m_byFile = false;
};
