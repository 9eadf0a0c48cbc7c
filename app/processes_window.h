// The Processes window: every process of the machine with its memory (or the sums by user or
// program), the machine's totals, a filter, and Group by. Modeless, beside the main dialog; it
// reads only while it is open, on a worker thread, and shows the process chosen in it through
// the process on show.
#pragma once

#include <memory>
#include <string>

#include "app/document/shown_process.h"
#include "app/table_window.h"
#include "inventory/process_size_table.h"
#include "platform/ui/accelerators.h"
#include "platform/ui/background_job.h"
#include "platform/ui/edit.h"
#include "platform/ui/progress_ctrl.h"
#include "platform/ui/static_control.h"

class CProcessesWindow : public CTableWindow {
public:
    explicit CProcessesWindow(CShownProcess& document);
    ~CProcessesWindow() override;

    // Reads every process again on a worker thread (at once, or once a reading under way has
    // ended) and shows them once read. Nothing is read while the window is hidden.
    void Refresh();
    // Whether a reading is under way or waits.
    bool IsLoading() const;
    void SetGrouping(ProcessGrouping grouping);

    CProcessSizeTable m_model;
    CEdit m_filter;
    CProgressCtrl m_progress;
    CStatic m_totals;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    std::size_t TableRowCount() const override;
    std::size_t TableColumnCount() const override;
    // Names as one line, their control characters and stray bytes written out.
    std::string TableCellText(std::size_t row, std::size_t column) const override;
    void OnTableHeadingClick(std::size_t column) override;
    // The process of the row shown through the process on show.
    void OnTableRowSelected(std::size_t row) override;

    void OnFilterChange();
    void OnGrouping();
    void OnRefresh();
    LRESULT OnReadProgress(WPARAM done, LPARAM total);
    LRESULT OnRead(WPARAM cancelled, LPARAM);

    DECLARE_MESSAGE_MAP()

private:
    void StartReading();
    // The columns of the grouping, with the sort arrow on the sorted one.
    void MakeColumns();
    void ShowSortArrow();
    void ShowModel();
    void ShowTotals();

    CShownProcess& m_document;
    HACCEL m_accelerators = nullptr;
    CBackgroundJob m_job;
    std::shared_ptr<MachineSizes> m_reading;
    // A refresh asked for while a reading was under way: read once that one ends.
    bool m_readAgain = false;
    bool m_awaitingRead = false;
    int m_columnCount = 0;
};
