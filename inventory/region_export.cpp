/*
 * Turns a region table, or regions already grouped by file, into one string of text: CSV, JSON or
 * an aligned table. The two public formatters at the end choose the format, and the region one
 * hands over to a helper for each. A cell is a text, a number or nothing, and the helpers at the
 * top decide how each of these is written, so that an unknown value is not taken for 0. No state
 * is kept between calls, and the table and groups are only read.
 */
#include "inventory/region_export.h"

#include "inventory/json_text.h"
#include "inventory/name_text.h"
#include "inventory/text_columns.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

// The columns of the totals, in the order the table shows them.
constexpr std::size_t kTotalsColumns[] = {
    CRegionTable::kKind,      CRegionTable::kSize,         CRegionTable::kResident,
    CRegionTable::kPss,       CRegionTable::kPrivateDirty, CRegionTable::kSwap,
    CRegionTable::kHugePages, CRegionTable::kLocked,       CRegionTable::kActive,
    CRegionTable::kInactive,  CRegionTable::kUnevictable};

// A cell that holds neither a text nor a number becomes JSON null, which a reader can tell from a
// real 0. The format matters only for numbers.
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

// Kilobytes without grouping, which a reader of CSV would take as separators; texts exact,
// or as one line for a terminal.
std::string PlainCell(const RegionCell& cell, CellFormat format, bool terminal) {
    const auto* number = std::get_if<ULONGLONG>(&cell);
    if (format == CellFormat::Kilobytes && number != nullptr) {
        return std::to_string(KilobytesOf(*number));
    }
    if (const auto* text = std::get_if<std::string>(&cell)) {
        return terminal ? PrintableName(*text) : *text;
    }
    // Left for here are addresses, other plain numbers and cells without a value, a Kilobytes cell
    // among them when its size is not known.
    return FormatCell(cell, format);
}

// Totals and regions share one heading, so every line must have the same number of fields: the
// record's type, the columns on show, and the count of regions. With three columns on show that is
// five fields a line. The owner is not written, so a caller that needs the process id must take it
// from elsewhere.
std::string Csv(const CRegionTable& table, bool terminal) {
    const auto& columns = table.Columns();
    std::string text = "record";
    // The keys go out without CsvField, so a column's key must hold no comma, quote or line break.
    for (const std::size_t c : table.ShownColumns()) {
        text += ',' + columns[c].key;
    }
    text += ",regions\n";
    // The bound is inclusive: one more line than there are kinds, so Totals() must have an entry
    // at index kRegionKindCount too. The JSON and the table count the same way.
    for (std::size_t index = 0; index <= kRegionKindCount; ++index) {
        text += "total";
        for (const std::size_t c : table.ShownColumns()) {
            // CsvField comes last, so that it works on the text as it will be printed, after
            // PrintableName may have changed it.
            text +=
                ',' + CsvField(PlainCell(table.TotalsCell(index, c), columns[c].format, terminal));
        }
        text += ',' + std::to_string(table.Totals()[index].regions) + '\n';
    }
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        text += "region";
        for (const std::size_t c : table.ShownColumns()) {
            text += ',' + CsvField(PlainCell(table.Cell(row, c), columns[c].format, terminal));
        }
        // The count belongs to totals only; the comma leaves its field empty and keeps the line as
        // long as the heading.
        text += ",\n";
    }
    return text;
}

// The totals here have the fixed columns of kTotalsColumns, whatever the table shows, while the
// regions follow the columns on show. In CSV both follow the columns on show, since they share a
// heading.
std::string Json(const CRegionTable& table, const RegionOwner& owner, bool terminal) {
    const auto& columns = table.Columns();
    nlohmann::json document;
    document["pid"] = owner.processId;
    PutJsonText(document, "executable", owner.executable);
    document["user_top"] = FormatCell(table.Regions().userTop, CellFormat::Address);
    document["sizes_note"] = table.SizesNote();
    document["lists_note"] = table.ListsNote();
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
            const RegionCell cell = table.Cell(row, c);
            // JsonCell would store the text alone, and the replace handler in dump would then lose
            // the bytes that do not decode. PutJsonText keeps them, so texts of regions go through
            // it and only the other cells through JsonCell.
            if (const auto* text = std::get_if<std::string>(&cell)) {
                PutJsonText(region, columns[c].key, *text);
            } else {
                region[columns[c].key] = JsonCell(cell, columns[c].format);
            }
        }
        regions.push_back(std::move(region));
    }
    document["regions"] = std::move(regions);
    // A text that is not UTF-8 is written with U+FFFD for each byte that does not decode (and
    // kept exactly beside it). On a terminal every character beyond ASCII is escaped, so that
    // none of the C1 controls (U+0080 to U+009F), which some terminals obey, reaches it.
    return document.dump(2, ' ', terminal, nlohmann::json::error_handler_t::replace) + '\n';
}

// Takes no terminal flag, because the executable goes through PrintableName here whatever the
// output is. Two blocks of aligned lines follow the heading, the totals and then the rows, each
// with its own widths.
std::string Table(const CRegionTable& table, const RegionOwner& owner) {
    const auto& columns = table.Columns();
    std::string text =
        std::to_string(owner.processId) + ":   " + PrintableName(owner.executable) + '\n';
    // An empty note leaves no line behind, while the blank line after the loop is written in
    // either case.
    for (const std::string* note : {&table.SizesNote(), &table.ListsNote()}) {
        if (!note->empty()) {
            text += *note + '\n';
        }
    }
    text += '\n';

    // One flag a column, true for those set to the right. The flags, the heading and the cells of
    // each line must keep the same order and length, so a column added to one has to be added to
    // all three. Kind is put in by hand as the first column, and the loops over kTotalsColumns
    // therefore pass over it.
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

    // A terminal's lines are short: a Change column without a comparison would be empty. With
    // one it comes before the name, which stays last as in pmap, unpadded; so does a core's
    // In Core.
    const std::vector<std::size_t>& chosen = table.ShownColumns();
    const bool inCore =
        std::find(chosen.begin(), chosen.end(), CRegionTable::kInCore) != chosen.end();
    std::vector<std::size_t> shown;
    bool named = false;
    // Change, In Core and the name are held back here and put at the end in that order. With
    // Address, Name, Size and In Core chosen and a comparison at hand, the result is Address,
    // Size, Change, In Core, Name. Change follows from the comparison and need not be among the
    // chosen columns; both it and In Core are added only beside a name.
    for (const std::size_t c : chosen) {
        named = named || c == CRegionTable::kName;
        if (c != CRegionTable::kChange && c != CRegionTable::kInCore && c != CRegionTable::kName) {
            shown.push_back(c);
        }
    }
    if (named && table.Comparison() != nullptr) {
        shown.push_back(CRegionTable::kChange);
    }
    if (named && inCore) {
        shown.push_back(CRegionTable::kInCore);
    }
    if (named) {
        shown.push_back(CRegionTable::kName);
    }
    // The totals are already in the text, so both vectors can be filled again for the second
    // block.
    right.clear();
    heading.clear();
    for (const std::size_t c : shown) {
        right.push_back(IsNumeric(columns[c].format));
        // The unit stands in the heading, by the column's format, where the totals add it to every
        // column but the first two.
        heading.push_back(columns[c].format == CellFormat::Kilobytes ? columns[c].title + " KB"
                                                                     : columns[c].title);
    }
    AlignedLines rows(right);
    rows.Add(heading);
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        std::vector<std::string> cells;
        cells.reserve(shown.size());
        for (const std::size_t c : shown) {
            cells.push_back(table.CellText(row, c));
        }
        rows.Add(std::move(cells));
    }
    rows.AppendTo(text);
    return text;
}

} // namespace

// The match is exact, case included: "csv" is known, "CSV" gives nothing, and the caller has to
// deal with that.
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

std::string FormatRegions(const CRegionTable& table, const RegionOwner& owner, RegionFormat format,
                          bool terminal) {
    // Table leaves the switch for the return below it, so every path returns a text, and a value
    // outside the enumeration would be shown as a table.
    switch (format) {
    case RegionFormat::Csv:
        return Csv(table, terminal);
    case RegionFormat::Json:
        return Json(table, owner, terminal);
    case RegionFormat::Table:
        break;
    }
    return Table(table, owner);
}

// JSON and CSV return from their own branches; what follows them is the table. All three go
// through kSums for the summed columns, so an entry added there appears in each format, in the
// same place among the sums.
std::string FormatFileGroups(const std::vector<FileGroup>& groups, const RegionOwner& owner,
                             RegionFormat format, bool terminal) {
    // The sums as the region columns of the same names show them.
    struct Sum {
        const char* title;
        const char* key;
        // A pointer to a member: it names which sum of a group to read, so that one loop can serve
        // all five.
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
    // In a group without sizes the four sums other than Size are merely still at 0. They are given
    // as no value, so JSON has a number under size_kb and null under rss_kb, pss_kb,
    // private_dirty_kb and swap_kb.
    const auto cell = [](const FileGroup& group, const Sum& sum) -> RegionCell {
        if (!sum.always && !group.sized) {
            return std::monostate{};
        }
        // The dot binds tighter than .*, so sum.value is taken first and then applied to the
        // group.
        return group.*sum.value;
    };
    if (format == RegionFormat::Json) {
        nlohmann::json document;
        document["pid"] = owner.processId;
        PutJsonText(document, "executable", owner.executable);
        nlohmann::json files = nlohmann::json::array();
        for (const FileGroup& group : groups) {
            nlohmann::json file;
            PutJsonText(file, "name", group.name);
            // An address goes out as text, for the same reason as in JsonCell, while the count of
            // mappings stays a number.
            file["start"] = FormatCell(group.firstAddress, CellFormat::Address);
            file["mappings"] = group.regions.size();
            for (const Sum& sum : kSums) {
                file[sum.key] = JsonCell(cell(group, sum), CellFormat::Kilobytes);
            }
            files.push_back(std::move(file));
        }
        document["files"] = std::move(files);
        // As the regions' JSON: beyond ASCII escaped for a terminal.
        return document.dump(2, ' ', terminal, nlohmann::json::error_handler_t::replace) + '\n';
    }
    if (format == RegionFormat::Csv) {
        // No record field is needed, as each line is a file. The name comes last, after the sums.
        std::string text = "start,mappings";
        for (const Sum& sum : kSums) {
            text += std::string(",") + sum.key;
        }
        text += ",name\n";
        for (const FileGroup& group : groups) {
            text += FormatCell(group.firstAddress, CellFormat::Address) + ',' +
                    std::to_string(group.regions.size());
            for (const Sum& sum : kSums) {
                // These cells are numbers or nothing, never a text, so the terminal flag has no
                // bearing on them.
                text += ',' + PlainCell(cell(group, sum), CellFormat::Kilobytes, false);
            }
            // The name is the one field of free text and may hold commas, quotes or line breaks,
            // so it alone goes through CsvField.
            text += ',' + CsvField(PlainCell(group.name, CellFormat::Text, terminal)) + '\n';
        }
        return text;
    }
    std::string text =
        std::to_string(owner.processId) + ":   " + PrintableName(owner.executable) + "\n\n";
    // Eight columns: the address, the count, the five sums and the name. The cells below are
    // pushed in this same order.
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
        cells.push_back(PrintableName(group.name));
        lines.Add(std::move(cells));
    }
    lines.AppendTo(text);
    return text;
}
