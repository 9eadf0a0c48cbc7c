#include "inventory/process_size_table.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

RegionCell Size(const ProcessRow& row, ULONGLONG ProcessMemory::*size) {
    // A row none of whose processes could be read has no sizes at all, not zeros.
    if (row.processes == row.unread) {
        return std::monostate{};
    }
    return row.memory.*size;
}

std::vector<ProcessColumn> SizeColumns() {
    auto sized = [](const char* title, const char* key, ULONGLONG ProcessMemory::*size) {
        return ProcessColumn{title, key, CellFormat::Kilobytes,
                             [size](const ProcessRow& row) { return Size(row, size); }};
    };
    return {
        sized("RSS", "rss_kb", &ProcessMemory::rss), sized("PSS", "pss_kb", &ProcessMemory::pss),
        sized("USS", "uss_kb", &ProcessMemory::uss), sized("Swap", "swap_kb", &ProcessMemory::swap),
        sized("Swap PSS", "swap_pss_kb", &ProcessMemory::swapPss)};
}

bool ContainsIgnoringCase(std::string_view text, std::string_view lowerNeedle) {
    return std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                       [](char a, char b) {
                           return std::tolower(static_cast<unsigned char>(a)) == b;
                       }) != text.end();
}

// Cells in sort order: empty first, then numbers, then texts.
bool CellLess(const RegionCell& a, const RegionCell& b) {
    if (a.index() != b.index()) {
        return a.index() < b.index();
    }
    if (const auto* x = std::get_if<ULONGLONG>(&a)) {
        return *x < std::get<ULONGLONG>(b);
    }
    if (const auto* x = std::get_if<std::string>(&a)) {
        return *x < std::get<std::string>(b);
    }
    return false;
}

} // namespace

std::optional<ProcessGrouping> ProcessGroupingNamed(std::string_view name) {
    for (const ProcessGrouping grouping :
         {ProcessGrouping::Process, ProcessGrouping::User, ProcessGrouping::Program}) {
        if (name == ProcessGroupingName(grouping)) {
            return grouping;
        }
    }
    return std::nullopt;
}

const char* ProcessGroupingName(ProcessGrouping grouping) {
    switch (grouping) {
    case ProcessGrouping::User:
        return "user";
    case ProcessGrouping::Program:
        return "program";
    case ProcessGrouping::Process:
        break;
    }
    return "process";
}

CProcessSizeTable::CProcessSizeTable(
    std::function<std::string(const PROCESS_ACCESS_PROBLEM&)> explain)
    : m_explain(std::move(explain)) {
    SetGrouping(ProcessGrouping::Process);
}

void CProcessSizeTable::SetMachine(MachineSizes machine) {
    m_machine = std::move(machine);
    MakeRows();
}

void CProcessSizeTable::SetGrouping(ProcessGrouping grouping) {
    using F = CellFormat;
    m_grouping = grouping;
    m_columns.clear();
    const ProcessColumn count{"Processes", "processes", F::Number,
                              [](const ProcessRow& row) { return ULONGLONG(row.processes); }};
    const ProcessColumn unread{"Not Read", "unread", F::Number,
                               [](const ProcessRow& row) { return ULONGLONG(row.unread); }};
    const std::vector<ProcessColumn> sizes = SizeColumns();
    switch (grouping) {
    case ProcessGrouping::Process:
        m_columns.push_back({"PID", "pid", F::Number, [](const ProcessRow& row) -> RegionCell {
                                 return ULONGLONG(row.process->processId);
                             }});
        m_columns.push_back({"User", "user", F::Text,
                             [](const ProcessRow& row) -> RegionCell { return row.user; }});
        m_columns.insert(m_columns.end(), sizes.begin(), sizes.end());
        m_columns.push_back(
            {"Program", "program", F::Text,
             [](const ProcessRow& row) -> RegionCell { return row.process->commandLine; }});
        m_columns.push_back(
            {"Not Read Because", "reason", F::Text, [this](const ProcessRow& row) -> RegionCell {
                 if (row.process->sized || !m_explain) {
                     return std::string();
                 }
                 return m_explain(row.process->problem);
             }});
        break;
    case ProcessGrouping::User:
        m_columns.push_back({"User", "user", F::Text,
                             [](const ProcessRow& row) -> RegionCell { return row.user; }});
        m_columns.push_back(count);
        m_columns.insert(m_columns.end(), sizes.begin(), sizes.end());
        m_columns.push_back(unread);
        break;
    case ProcessGrouping::Program:
        m_columns.push_back({"Program", "program", F::Text,
                             [](const ProcessRow& row) -> RegionCell { return row.program; }});
        m_columns.push_back(count);
        m_columns.insert(m_columns.end(), sizes.begin(), sizes.end());
        m_columns.push_back(unread);
        break;
    }
    m_sortColumn = *ColumnOf("pss_kb");
    m_ascending = false;
    MakeRows();
}

std::optional<std::size_t> CProcessSizeTable::ColumnOf(std::string_view key) const {
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].key == key) {
            return c;
        }
    }
    return std::nullopt;
}

void CProcessSizeTable::MakeRows() {
    m_rows.clear();
    m_totals = ProcessRow{};
    std::map<std::string, std::size_t> groups;
    for (const ProcessSizes& process : m_machine.processes) {
        ProcessRow* row = nullptr;
        if (m_grouping == ProcessGrouping::Process) {
            row = &m_rows.emplace_back();
            row->process = &process;
            row->user = process.user;
        } else {
            const std::string& key =
                m_grouping == ProcessGrouping::User ? process.user : process.program;
            const auto [group, added] = groups.try_emplace(key, m_rows.size());
            if (added) {
                ProcessRow& made = m_rows.emplace_back();
                (m_grouping == ProcessGrouping::User ? made.user : made.program) = key;
            }
            row = &m_rows[group->second];
        }
        for (ProcessRow* sum : {row, &m_totals}) {
            ++sum->processes;
            if (process.sized) {
                sum->memory.Add(process.memory);
            } else {
                ++sum->unread;
            }
        }
    }
    // The rows' keys in order, which ties keep.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [this](const ProcessRow& a, const ProcessRow& b) {
                         switch (m_grouping) {
                         case ProcessGrouping::User:
                             return a.user < b.user;
                         case ProcessGrouping::Program:
                             return a.program < b.program;
                         case ProcessGrouping::Process:
                             break;
                         }
                         return a.process->processId < b.process->processId;
                     });
    MakeView();
}

void CProcessSizeTable::SetFilterText(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    m_filter = std::move(text);
    MakeView();
}

void CProcessSizeTable::Sort(std::size_t column, bool ascending) {
    if (column >= m_columns.size()) {
        return;
    }
    m_sortColumn = column;
    m_ascending = ascending;
    MakeView();
}

void CProcessSizeTable::SortByHeader(std::size_t column) {
    if (column >= m_columns.size()) {
        return;
    }
    const bool text = m_columns[column].format == CellFormat::Text;
    Sort(column, column == m_sortColumn ? !m_ascending : text);
}

void CProcessSizeTable::MakeView() {
    m_order.clear();
    m_order.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const ProcessRow& row = m_rows[i];
        const bool keep =
            m_filter.empty() || ContainsIgnoringCase(row.user, m_filter) ||
            ContainsIgnoringCase(row.program, m_filter) ||
            (row.process != nullptr &&
             (ContainsIgnoringCase(row.process->commandLine, m_filter) ||
              std::to_string(row.process->processId).find(m_filter) != std::string::npos));
        if (keep) {
            m_order.push_back(i);
        }
    }
    const auto& cell = m_columns[m_sortColumn].cell;
    std::vector<RegionCell> keys(m_rows.size());
    for (const std::size_t i : m_order) {
        keys[i] = cell(m_rows[i]);
    }
    std::stable_sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) {
        return m_ascending ? CellLess(keys[a], keys[b]) : CellLess(keys[b], keys[a]);
    });
}

RegionCell CProcessSizeTable::Cell(std::size_t row, std::size_t column) const {
    return m_columns[column].cell(Row(row));
}

std::string CProcessSizeTable::CellText(std::size_t row, std::size_t column) const {
    return FormatCell(Cell(row, column), m_columns[column].format);
}

std::optional<std::size_t> CProcessSizeTable::RowOfProcess(DWORD processId) const {
    for (std::size_t row = 0; row < m_order.size(); ++row) {
        const ProcessSizes* process = m_rows[m_order[row]].process;
        if (process != nullptr && process->processId == processId) {
            return row;
        }
    }
    return std::nullopt;
}

RegionCell CProcessSizeTable::TotalsCell(std::size_t column) const {
    const ProcessColumn& shown = m_columns[column];
    if (column == 0) {
        return std::string("Total");
    }
    if (shown.format == CellFormat::Kilobytes || shown.key == "processes" ||
        shown.key == "unread") {
        return shown.cell(m_totals);
    }
    return std::monostate{};
}
