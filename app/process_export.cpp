/*
 * Renders a CProcessSizeTable as CSV, JSON, an aligned table or OpenMetrics text, with
 * FormatProcesses choosing the builder. A builder reads the table in its current grouping and row
 * order and returns one string; writing it out is left to the caller. The first three walk the
 * table's columns and give sizes in kilobytes. OpenMetrics instead takes a fixed list of sizes
 * from each row's memory record and gives them undivided, as bytes.
 */
#include "app/process_export.h"

#include "inventory/hex_text.h"
#include "inventory/name_text.h"
#include "inventory/text_columns.h"

#include <nlohmann/json.hpp>

namespace {

// Decides which columns get a sum in JSON's total and which headings get "KB" in the aligned
// table.
bool IsSize(const ProcessColumn& column) {
    return column.format == CellFormat::Kilobytes;
}

// Kilobytes without grouping, which a reader of CSV would take as separators; texts exact, or
// as one line for a terminal.
std::string PlainCell(const RegionCell& cell, CellFormat format, bool terminal) {
    // Only a size is handled here; a number in another format, or a cell that holds neither number
    // nor text, goes on to FormatCell.
    if (const auto* number = std::get_if<ULONGLONG>(&cell);
        number != nullptr && format == CellFormat::Kilobytes) {
        return std::to_string(KilobytesOf(*number));
    }
    if (const auto* text = std::get_if<std::string>(&cell)) {
        return terminal ? PrintableName(*text) : *text;
    }
    return FormatCell(cell, format);
}

// Numbers stay JSON numbers, and a cell with neither text nor number becomes null. Text goes in
// with its bytes as they are, because nlohmann checks UTF-8 only in dump(), where Json asks for
// replacement.
nlohmann::json JsonCell(const RegionCell& cell, CellFormat format) {
    if (const auto* text = std::get_if<std::string>(&cell)) {
        return *text;
    }
    const auto* number = std::get_if<ULONGLONG>(&cell);
    if (number == nullptr) {
        return nullptr;
    }
    return format == CellFormat::Kilobytes ? KilobytesOf(*number) : *number;
}

// The machine's memory in KB, as the CSV's and JSON's extra fields of the total.
struct MachineField {
    const char* key;
    // A pointer to member lets one loop read each field from whichever SYSTEM_MEMORY the table
    // holds.
    ULONGLONG SYSTEM_MEMORY::*size;
};
// The order here is the order of the CSV's last columns, in the heading and the total alike. Csv
// pads its rows by the size of this array, so a new entry keeps the lines equally long.
constexpr MachineField kMachineFields[] = {{"mem_total_kb", &SYSTEM_MEMORY::Total},
                                           {"mem_available_kb", &SYSTEM_MEMORY::Available},
                                           {"swap_total_kb", &SYSTEM_MEMORY::SwapTotal},
                                           {"swap_free_kb", &SYSTEM_MEMORY::SwapFree}};

// The heading, the total and the rows must have the same number of fields. With 3 columns each
// line has 8: the record's name, 3 cells and 4 machine fields.
std::string Csv(const CProcessSizeTable& table, bool terminal) {
    const auto& columns = table.Columns();
    const auto& memory = table.Machine().memory;
    std::string text = "record";
    for (const ProcessColumn& column : columns) {
        text += ',' + column.key;
    }
    for (const MachineField& field : kMachineFields) {
        text += ',' + std::string(field.key);
    }
    text += "\ntotal";
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // The count of processes stands in the total's first column, as the table shows it.
        const RegionCell cell =
            c == 0 ? RegionCell(ULONGLONG(table.Totals().processes)) : table.TotalsCell(c);
        // The first cell holds a count, so it is formatted as a number whatever the format of its
        // column.
        text += ',' + CsvField(PlainCell(cell, c == 0 ? CellFormat::Number : columns[c].format,
                                         terminal));
    }
    for (const MachineField& field : kMachineFields) {
        // Without a memory record the value is empty but its comma is still written, which keeps
        // the fields in place.
        text += ',' + (memory ? std::to_string(KilobytesOf((*memory).*field.size)) : "");
    }
    text += '\n';
    // The first field tells the lines apart: "total" for the sums, the grouping's name for a row.
    const std::string record = ProcessGroupingName(table.Grouping());
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        text += record;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            text += ',' + CsvField(PlainCell(table.Cell(row, c), columns[c].format, terminal));
        }
        // The machine's values stand on the total's line only; these commas leave the same fields
        // empty in a row.
        text += std::string(std::size(kMachineFields), ',') + '\n';
    }
    return text;
}

// Builds the parts one by one, but nlohmann's default object sorts its keys, so they come out as
// by, machine, rows, total whatever the order of assignment.
std::string Json(const CProcessSizeTable& table, bool terminal) {
    const auto& columns = table.Columns();
    nlohmann::json document;
    document["by"] = ProcessGroupingName(table.Grouping());
    nlohmann::json machine;
    const auto& memory = table.Machine().memory;
    for (const MachineField& field : kMachineFields) {
        // Null says that the size is not known, which a 0 would hide. Both branches are json
        // values because the conditional needs one type.
        machine[field.key] =
            memory ? nlohmann::json(KilobytesOf((*memory).*field.size)) : nlohmann::json(nullptr);
    }
    document["machine"] = std::move(machine);
    nlohmann::json total;
    total["processes"] = table.Totals().processes;
    total["unread"] = table.Totals().unread;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // Columns that are not sizes get no sum; the two counts above have keys of their own.
        if (IsSize(columns[c])) {
            total[columns[c].key] = JsonCell(table.TotalsCell(c), columns[c].format);
        }
    }
    document["total"] = std::move(total);
    // Made an array at once, since a default json value is null and a table without rows would
    // then print null instead of [].
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        nlohmann::json entry;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const RegionCell cell = table.Cell(row, c);
            entry[columns[c].key] = JsonCell(cell, columns[c].format);
            // A name that is not UTF-8 shows with U+FFFD for each byte that does not decode
            // (dump() puts it in), and is kept exactly, in hexadecimal, beside it.
            if (const auto* text = std::get_if<std::string>(&cell); text && !IsUtf8(*text)) {
                // The key is present only in the entries that need it, so a reader has to test for
                // it row by row.
                entry[columns[c].key + "_hex"] = HexOfBytes(*text);
            }
        }
        rows.push_back(std::move(entry));
    }
    document["rows"] = std::move(rows);
    // On a terminal every character beyond ASCII is escaped too, so that no C1 control
    // reaches it.
    return document.dump(2, ' ', terminal, nlohmann::json::error_handler_t::replace) + '\n';
}

std::string Table(const CProcessSizeTable& table) {
    const auto& columns = table.Columns();
    std::string text;
    if (const auto& memory = table.Machine().memory) {
        text += "MemTotal " + FormatCell(memory->Total, CellFormat::Kilobytes) +
                " KB   MemAvailable " + FormatCell(memory->Available, CellFormat::Kilobytes) +
                " KB\n\n";
    }
    // The reason, when there is one, follows the program on its line: a column of its own
    // would pad every command line to the longest one.
    const std::optional<std::size_t> reason = table.ColumnOf("reason");
    // Columns from the reason on are left out of the aligned part. This relies on the reason being
    // the last column, with at least one before it, since the code below appends to the last shown
    // cell.
    const std::size_t shown = reason ? *reason : columns.size();
    std::vector<bool> right;
    std::vector<std::string> heading;
    for (std::size_t c = 0; c < shown; ++c) {
        right.push_back(IsNumeric(columns[c].format));
        heading.push_back(IsSize(columns[c]) ? columns[c].title + " KB" : columns[c].title);
    }
    AlignedLines lines(right);
    lines.Add(heading);
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        std::vector<std::string> cells;
        for (std::size_t c = 0; c < shown; ++c) {
            cells.push_back(PrintableName(table.CellText(row, c)));
        }
        if (reason) {
            if (const std::string why = table.CellText(row, *reason); !why.empty()) {
                cells.back() += "  [not read: " + why + "]";
            }
        }
        lines.Add(std::move(cells));
    }
    std::vector<std::string> total;
    for (std::size_t c = 0; c < shown; ++c) {
        total.push_back(FormatCell(table.TotalsCell(c), columns[c].format));
    }
    const ProcessRow& sums = table.Totals();
    std::string count = std::to_string(sums.processes) + " processes";
    if (sums.unread > 0) {
        count += ", " + std::to_string(sums.unread) + " not read";
    }
    // The count takes the last cell only when no sum stands there. With 120 processes, 3 of them
    // unread, it says "120 processes, 3 not read".
    if (total.back().empty()) {
        total.back() = count;
    }
    // A row of empty cells sets the totals apart from the rows above.
    lines.Add(std::vector<std::string>(shown));
    lines.Add(std::move(total));
    lines.AppendTo(text);
    if (!table.Machine().listed) {
        text += "The processes of this machine could not be listed.\n";
    }
    return text;
}

// The labels of a row: its process id, user and program, or its user, or its program.
std::string Labels(const CProcessSizeTable& table, const ProcessRow& row) {
    // The grouping is settled before row.process is followed, because a row of sums need not have
    // a process behind it.
    switch (table.Grouping()) {
    case ProcessGrouping::User:
        return "user=\"" + MetricLabelValue(row.user) + "\"";
    case ProcessGrouping::Program:
        return "program=\"" + MetricLabelValue(row.program) + "\"";
    case ProcessGrouping::Process:
        break;
    }
    // The pid keeps two processes of the same user and program apart; without it their samples
    // would carry the same labels, which OpenMetrics does not allow.
    return "pid=\"" + std::to_string(row.process->processId) + "\",user=\"" +
           MetricLabelValue(row.user) + "\",program=\"" + MetricLabelValue(row.process->program) +
           "\"";
}

// Ties the value of the "kind" label to the size it reports; an entry adds one sample to each row
// that was read.
struct MetricKind {
    const char* label;
    ULONGLONG ProcessMemory::*size;
};
constexpr MetricKind kKinds[] = {{"rss", &ProcessMemory::rss},
                                 {"pss", &ProcessMemory::pss},
                                 {"uss", &ProcessMemory::uss},
                                 {"swap", &ProcessMemory::swap},
                                 {"swap_pss", &ProcessMemory::swapPss}};

// OpenMetrics wants the samples of a family together, after its HELP and TYPE lines. That is why
// the rows are walked twice, once for each family, and not once for both.
std::string OpenMetrics(const CProcessSizeTable& table) {
    std::string text;
    const auto family = [&text](const char* name, const char* help) {
        text += std::string("# HELP ") + name + ' ' + help + "\n# TYPE " + name + " gauge\n";
    };
    // The caller joins the labels and this adds the braces: a user row for root with an rss of
    // 4096 gives memscape_memory_bytes{kind="rss",user="root"} 4096.
    const auto sample = [&text](const std::string& name, const std::string& labels,
                                ULONGLONG value) {
        text += name + '{' + labels + "} " + std::to_string(value) + '\n';
    };
    family("memscape_memory_bytes",
           "Memory of the processes from their smaps_rollup: rss resident, pss resident with "
           "shared pages divided among their sharers, uss resident in this process alone, swap "
           "swapped out, swap_pss swapped out and divided.");
    // OpenMetrics requires the unit to end the family's name, so a renamed family must still end
    // in _bytes.
    text += "# UNIT memscape_memory_bytes bytes\n";
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        const ProcessRow& shown = table.Row(row);
        // When no process of the row could be read, zeros would pass for measured sizes, so the
        // row has no samples here and appears only in memscape_processes. A group of 5 with 2
        // unread is kept.
        if (shown.processes == shown.unread) {
            continue;
        }
        const std::string labels = Labels(table, shown);
        for (const MetricKind& kind : kKinds) {
            sample("memscape_memory_bytes", std::string("kind=\"") + kind.label + "\"," + labels,
                   shown.memory.*kind.size);
        }
    }
    family("memscape_processes",
           "Processes counted, and of them those whose memory this user may not read.");
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        const ProcessRow& shown = table.Row(row);
        const std::string labels = Labels(table, shown);
        // The two states add up to the row's processes: 5 with 2 unread give 3 read and 2
        // not_read.
        sample("memscape_processes", "state=\"read\"," + labels, shown.processes - shown.unread);
        sample("memscape_processes", "state=\"not_read\"," + labels, shown.unread);
    }
    // Without a memory record the whole family is left out, its heading included.
    if (const auto& memory = table.Machine().memory) {
        family("memscape_machine_memory_bytes",
               "The machine's memory from /proc/meminfo: total (MemTotal), available "
               "(MemAvailable), swap_total, swap_free.");
        text += "# UNIT memscape_machine_memory_bytes bytes\n";
        sample("memscape_machine_memory_bytes", "kind=\"total\"", memory->Total);
        sample("memscape_machine_memory_bytes", "kind=\"available\"", memory->Available);
        sample("memscape_machine_memory_bytes", "kind=\"swap_total\"", memory->SwapTotal);
        sample("memscape_machine_memory_bytes", "kind=\"swap_free\"", memory->SwapFree);
    }
    // OpenMetrics requires this as the last line; without it a reader takes the text as cut short.
    text += "# EOF\n";
    return text;
}

} // namespace

// The comparison is exact, so "CSV" in capitals gives nothing.
std::optional<ProcessFormat> ProcessFormatNamed(std::string_view name) {
    if (name == "table") {
        return ProcessFormat::Table;
    }
    if (name == "csv") {
        return ProcessFormat::Csv;
    }
    if (name == "json") {
        return ProcessFormat::Json;
    }
    if (name == "openmetrics") {
        return ProcessFormat::OpenMetrics;
    }
    return std::nullopt;
}

// Works in two steps: make the name valid UTF-8, then escape it. For a name that is not UTF-8,
// dump() puts in the replacement characters and parse() takes off the quotes and escapes that
// dump() added, so that only the replacements remain.
std::string MetricLabelValue(std::string_view name) {
    // The name as JSON shows it: U+FFFD for each byte that does not decode.
    const std::string text =
        IsUtf8(name) ? std::string(name)
                     : nlohmann::json::parse(
                           nlohmann::json(std::string(name))
                               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                           .get<std::string>();
    std::string value;
    for (const char c : text) {
        // Going byte by byte cannot split a character, since the bytes of a longer UTF-8 sequence
        // are 0x80 or above. The name a"b becomes a\"b.
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '"') {
            value += "\\\"";
        } else if (c == '\n') {
            value += "\\n";
        } else {
            value += c;
        }
    }
    return value;
}

// The terminal flag matters to CSV and JSON alone: the aligned table makes its cells printable in
// either case, and OpenMetrics escapes its label values by its own rule.
std::string FormatProcesses(const CProcessSizeTable& table, ProcessFormat format, bool terminal) {
    switch (format) {
    case ProcessFormat::Csv:
        return Csv(table, terminal);
    case ProcessFormat::Json:
        return Json(table, terminal);
    case ProcessFormat::OpenMetrics:
        return OpenMetrics(table);
    case ProcessFormat::Table:
        break;
    }
    return Table(table);
}
