#include "inventory/region_export.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

// The columns of the totals, in the order the table shows them.
constexpr std::size_t kTotalsColumns[] = {CRegionTable::kKind,         CRegionTable::kSize,
                                          CRegionTable::kResident,     CRegionTable::kPss,
                                          CRegionTable::kPrivateDirty, CRegionTable::kSwap,
                                          CRegionTable::kHugePages,    CRegionTable::kLocked};

nlohmann::json JsonCell(const RegionCell& cell, CellFormat format) {
    if (const auto* text = std::get_if<std::string>(&cell)) {
        return *text;
    }
    const auto* number = std::get_if<ULONGLONG>(&cell);
    if (number == nullptr) {
        return nullptr;
    }
    switch (format) {
    case CellFormat::Address:
        // As text: many readers of JSON keep numbers in doubles, which cannot hold 64 bits.
        return FormatCell(cell, format);
    case CellFormat::Kilobytes:
        return KilobytesOf(*number);
    default:
        return *number;
    }
}

// Kilobytes without grouping, which a reader of CSV would take as separators.
std::string PlainCell(const RegionCell& cell, CellFormat format) {
    const auto* number = std::get_if<ULONGLONG>(&cell);
    if (format == CellFormat::Kilobytes && number != nullptr) {
        return std::to_string(KilobytesOf(*number));
    }
    return FormatCell(cell, format);
}

// One CSV field, quoted where it holds a separator, a quote or a line break.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

std::string Csv(const CRegionTable& table) {
    const auto& columns = table.Columns();
    std::string text = "record";
    for (const std::size_t c : table.ShownColumns()) {
        text += ',' + columns[c].key;
    }
    text += ",regions\n";
    for (std::size_t index = 0; index <= kRegionKindCount; ++index) {
        text += "total";
        for (const std::size_t c : table.ShownColumns()) {
            text += ',' + CsvField(PlainCell(table.TotalsCell(index, c), columns[c].format));
        }
        text += ',' + std::to_string(table.Totals()[index].regions) + '\n';
    }
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        text += "region";
        for (const std::size_t c : table.ShownColumns()) {
            text += ',' + CsvField(PlainCell(table.Cell(row, c), columns[c].format));
        }
        text += ",\n";
    }
    return text;
}

std::string Json(const CRegionTable& table, const RegionOwner& owner) {
    const auto& columns = table.Columns();
    nlohmann::json document;
    document["pid"] = owner.processId;
    document["executable"] = owner.executable;
    document["user_top"] = FormatCell(table.Regions().userTop, CellFormat::Address);
    document["sizes_note"] = table.SizesNote();
    nlohmann::json totals = nlohmann::json::array();
    for (std::size_t index = 0; index <= kRegionKindCount; ++index) {
        nlohmann::json row;
        for (const std::size_t c : kTotalsColumns) {
            row[columns[c].key] = JsonCell(table.TotalsCell(index, c), columns[c].format);
        }
        row["regions"] = table.Totals()[index].regions;
        totals.push_back(std::move(row));
    }
    document["totals"] = std::move(totals);
    nlohmann::json regions = nlohmann::json::array();
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        nlohmann::json region;
        for (const std::size_t c : table.ShownColumns()) {
            region[columns[c].key] = JsonCell(table.Cell(row, c), columns[c].format);
        }
        regions.push_back(std::move(region));
    }
    document["regions"] = std::move(regions);
    // Names are the kernel's bytes, which need not be UTF-8.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

// Lines of cells in aligned columns: numbers to the right, texts to the left, the last
// column unpadded.
class AlignedLines {
public:
    explicit AlignedLines(std::vector<bool> right) : m_right(std::move(right)) {
        m_widths.assign(m_right.size(), 0);
    }

    void Add(std::vector<std::string> cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            m_widths[c] = std::max(m_widths[c], cells[c].size());
        }
        m_lines.push_back(std::move(cells));
    }

    void AppendTo(std::string& text) const {
        for (const auto& cells : m_lines) {
            std::string line;
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const std::size_t pad = m_widths[c] - cells[c].size();
                const bool last = c + 1 == cells.size();
                if (c > 0) {
                    line += "  ";
                }
                if (m_right[c]) {
                    line.append(pad, ' ');
                }
                line += cells[c];
                if (!m_right[c] && !last) {
                    line.append(pad, ' ');
                }
            }
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            text += line + '\n';
        }
    }

private:
    std::vector<bool> m_right;
    std::vector<std::size_t> m_widths;
    std::vector<std::vector<std::string>> m_lines;
};

std::string Table(const CRegionTable& table, const RegionOwner& owner) {
    const auto& columns = table.Columns();
    std::string text = std::to_string(owner.processId) + ":   " + owner.executable + '\n';
    if (!table.SizesNote().empty()) {
        text += table.SizesNote() + '\n';
    }
    text += '\n';

    std::vector<bool> right = {false, true};
    std::vector<std::string> heading = {"Kind", "Regions"};
    for (const std::size_t c : kTotalsColumns) {
        if (c != CRegionTable::kKind) {
            right.push_back(true);
            heading.push_back(columns[c].title + " KB");
        }
    }
    AlignedLines totals(right);
    totals.Add(heading);
    for (std::size_t index = 0; index <= kRegionKindCount; ++index) {
        std::vector<std::string> cells = {TotalsLabel(index),
                                          std::to_string(table.Totals()[index].regions)};
        for (const std::size_t c : kTotalsColumns) {
            if (c != CRegionTable::kKind) {
                cells.push_back(FormatCell(table.TotalsCell(index, c), columns[c].format));
            }
        }
        totals.Add(std::move(cells));
    }
    totals.AppendTo(text);
    text += '\n';

    right.clear();
    heading.clear();
    for (const std::size_t c : table.ShownColumns()) {
        const RegionColumn& column = columns[c];
        right.push_back(IsNumeric(column.format));
        heading.push_back(column.format == CellFormat::Kilobytes ? column.title + " KB"
                                                                 : column.title);
    }
    AlignedLines rows(right);
    rows.Add(heading);
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        std::vector<std::string> cells;
        cells.reserve(table.ShownColumns().size());
        for (const std::size_t c : table.ShownColumns()) {
            cells.push_back(table.CellText(row, c));
        }
        rows.Add(std::move(cells));
    }
    rows.AppendTo(text);
    return text;
}

} // namespace

std::optional<RegionFormat> RegionFormatNamed(std::string_view name) {
    if (name == "table") {
        return RegionFormat::Table;
    }
    if (name == "csv") {
        return RegionFormat::Csv;
    }
    if (name == "json") {
        return RegionFormat::Json;
    }
    return std::nullopt;
}

std::string FormatRegions(const CRegionTable& table, const RegionOwner& owner,
                          RegionFormat format) {
    switch (format) {
    case RegionFormat::Csv:
        return Csv(table);
    case RegionFormat::Json:
        return Json(table, owner);
    case RegionFormat::Table:
        break;
    }
    return Table(table, owner);
}

std::string FormatFileGroups(const std::vector<FileGroup>& groups, const RegionOwner& owner,
                             RegionFormat format) {
    // The sums as the region columns of the same names show them.
    struct Sum {
        const char* title;
        const char* key;
        ULONGLONG FileGroup::*value;
        bool always; // known whatever the sizes: the mappings' own extent
    };
    static const Sum kSums[] = {
        {"Size", "size_kb", &FileGroup::size, true},
        {"Resident", "rss_kb", &FileGroup::resident, false},
        {"PSS", "pss_kb", &FileGroup::pss, false},
        {"Private Dirty", "private_dirty_kb", &FileGroup::privateDirty, false},
        {"Swap", "swap_kb", &FileGroup::swap, false},
    };
    const auto cell = [](const FileGroup& group, const Sum& sum) -> RegionCell {
        if (!sum.always && !group.sized) {
            return std::monostate{};
        }
        return group.*sum.value;
    };
    if (format == RegionFormat::Json) {
        nlohmann::json document;
        document["pid"] = owner.processId;
        document["executable"] = owner.executable;
        nlohmann::json files = nlohmann::json::array();
        for (const FileGroup& group : groups) {
            nlohmann::json file;
            file["name"] = group.name;
            file["start"] = FormatCell(group.firstAddress, CellFormat::Address);
            file["mappings"] = group.regions.size();
            for (const Sum& sum : kSums) {
                file[sum.key] = JsonCell(cell(group, sum), CellFormat::Kilobytes);
            }
            files.push_back(std::move(file));
        }
        document["files"] = std::move(files);
        return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
    }
    if (format == RegionFormat::Csv) {
        std::string text = "start,mappings";
        for (const Sum& sum : kSums) {
            text += std::string(",") + sum.key;
        }
        text += ",name\n";
        for (const FileGroup& group : groups) {
            text += FormatCell(group.firstAddress, CellFormat::Address) + ',' +
                    std::to_string(group.regions.size());
            for (const Sum& sum : kSums) {
                text += ',' + PlainCell(cell(group, sum), CellFormat::Kilobytes);
            }
            text += ',' + CsvField(group.name) + '\n';
        }
        return text;
    }
    std::string text = std::to_string(owner.processId) + ":   " + owner.executable + "\n\n";
    std::vector<bool> right = {false, true};
    std::vector<std::string> heading = {"Address", "Mappings"};
    for (const Sum& sum : kSums) {
        right.push_back(true);
        heading.push_back(std::string(sum.title) + " KB");
    }
    right.push_back(false);
    heading.push_back("Name");
    AlignedLines lines(right);
    lines.Add(heading);
    for (const FileGroup& group : groups) {
        std::vector<std::string> cells = {FormatCell(group.firstAddress, CellFormat::Address),
                                          std::to_string(group.regions.size())};
        for (const Sum& sum : kSums) {
            cells.push_back(FormatCell(cell(group, sum), CellFormat::Kilobytes));
        }
        cells.push_back(group.name);
        lines.Add(std::move(cells));
    }
    lines.AppendTo(text);
    return text;
}
