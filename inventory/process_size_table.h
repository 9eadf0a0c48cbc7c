// The process table: every process's memory as rows, or the sums by user or by program, with
// the machine's totals, sorted by any column and filtered by a text. The Processes window and
// the command line show this one model.
#pragma once

#include "inventory/process_sizes.h"
#include "inventory/region_table.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ProcessGrouping { Process, User, Program };

// "process", "user", "program"; nothing for any other name.
std::optional<ProcessGrouping> ProcessGroupingNamed(std::string_view name);
const char* ProcessGroupingName(ProcessGrouping grouping);

// One row: a process, or the processes of one user or one program summed.
struct ProcessRow {
    const ProcessSizes* process = nullptr; // grouping by process: the process; else null
    std::string user;                      // grouping by process or user
    std::string program;                   // grouping by program: the program's name
    std::size_t processes = 0;             // how many processes the row holds
    std::size_t unread = 0;                // of them, how many could not be read
    ProcessMemory memory;                  // the sum of those read
};

struct ProcessColumn {
    std::string title; // "PSS"
    std::string key;   // "pss_kb": the column's name in CSV and JSON
    CellFormat format = CellFormat::Text;
    std::function<RegionCell(const ProcessRow&)> cell;
};

class CProcessSizeTable {
public:
    // explain: the words for why a process's memory cannot be read, for the Reason column.
    explicit CProcessSizeTable(
        std::function<std::string(const PROCESS_ACCESS_PROBLEM&)> explain = {});
    // Rows point into the machine's processes, and a column into the table.
    CProcessSizeTable(const CProcessSizeTable&) = delete;
    CProcessSizeTable& operator=(const CProcessSizeTable&) = delete;

    void SetMachine(MachineSizes machine);
    const MachineSizes& Machine() const { return m_machine; }

    // The rows are made anew; the sort goes back to the grouping's default (PSS, largest
    // first), the filter stays.
    void SetGrouping(ProcessGrouping grouping);
    ProcessGrouping Grouping() const { return m_grouping; }
    const std::vector<ProcessColumn>& Columns() const { return m_columns; }
    // The column of that key, or nothing.
    std::optional<std::size_t> ColumnOf(std::string_view key) const;

    // Keeps the rows whose user, program, command line or process id contains the text,
    // ignoring case ("" keeps every row).
    void SetFilterText(std::string text);
    const std::string& FilterText() const { return m_filter; }

    // Sorts by the column, rising or falling; rows that tie keep the order of their key (the
    // process id, the user, the program).
    void Sort(std::size_t column, bool ascending);
    // A click on a column's header: by that column, sizes largest first and texts from A;
    // again, the other way.
    void SortByHeader(std::size_t column);
    std::size_t SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_ascending; }

    // The rows on show, after filter and sort.
    std::size_t RowCount() const { return m_order.size(); }
    const ProcessRow& Row(std::size_t row) const { return m_rows[m_order[row]]; }
    RegionCell Cell(std::size_t row, std::size_t column) const;
    std::string CellText(std::size_t row, std::size_t column) const;
    // The row on show of the process with that id (grouping by process), or nothing.
    std::optional<std::size_t> RowOfProcess(DWORD processId) const;

    // Every process of the machine summed, whatever the filter shows; and its cell in a column
    // (the sums in the size columns, the count of processes where a column counts them,
    // "Total" in the first column, nothing elsewhere).
    const ProcessRow& Totals() const { return m_totals; }
    RegionCell TotalsCell(std::size_t column) const;

private:
    void MakeRows();
    void MakeView();

    std::function<std::string(const PROCESS_ACCESS_PROBLEM&)> m_explain;
    MachineSizes m_machine;
    ProcessGrouping m_grouping = ProcessGrouping::Process;
    std::vector<ProcessColumn> m_columns;
    std::vector<ProcessRow> m_rows;
    ProcessRow m_totals;
    std::string m_filter;
    std::size_t m_sortColumn = 0;
    bool m_ascending = false;
    std::vector<std::size_t> m_order;
};
