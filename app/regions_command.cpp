/*
 * Turns a parsed command line into one printed report of a process's regions. RunRegionsCommand
 * finds the process, loads its regions, and then prints either sums by file or the region table
 * with the columns asked for. ParseRegionColumns checks the column list against a CRegionTable of
 * its own, and RunRegionsCommand turns such keys into column indexes. Messages go to err and the
 * report to out, so the report can be piped.
 */
#include "app/regions_command.h"

#include "app/command_output.h"
#include "app/named_process.h"
#include "app/refusal_text.h"

#include "inventory/process_table.h"
#include "inventory/region_table.h"
#include "platform/process/core_processes.h"

#include <algorithm>
#include <string>

// On a bad key *columns keeps the keys accepted before it, so use it only when "" is returned.
// Keys stay in the order typed, repeats included.
std::string ParseRegionColumns(const std::string& text, std::vector<std::string>* columns) {
    columns->clear();
    if (text == "all") {
        columns->push_back("all");
        return "";
    }
    const CRegionTable model;
    std::string keys;
    for (const RegionColumn& column : model.Columns())
        keys += (keys.empty() ? "" : ", ") + column.key;
    std::size_t at = 0;
    // The <= lets a trailing comma yield one last, empty key: for "a," the first pass takes "a"
    // and sets at to 2, the text's size, so a second pass looks up "".
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string key = text.substr(at, comma - at);
        at = comma + 1;
        if (!model.ColumnNamed(key))
            return "'" + key + "' is not a column of --regions; the columns are " + keys +
                   ", or all";
        columns->push_back(key);
    }
    return "";
}

int RunRegionsCommand(const CommandLine& line, std::FILE* out, std::FILE* err) {
    CProcessTable table;
    const LONG row = LookUpNamedProcess(table, line.processId, err);
    if (row < 0)
        return 2;
    const ProcessEntry* entry = table.GetProcessEntry(row);
    const DWORD pid = line.processId;
    CRegionTable regions;
    const LONG code = regions.Load(table, row);
    regions.SetListsNote(ListsNoteOf(regions.ListsProblem()));
    if (code != 0) {
        std::fprintf(err, "memscape: %s\n",
                     RefusedRowText(table, row, code,
                                    "the mappings of process " + std::to_string(pid) + " " +
                                        RegionsFailureReason(code))
                         .c_str());
        return 2;
    }
    // A core is known by the id its process had.
    const std::optional<CoreProcessSummary> core = DescribeCoreProcess(pid);
    // The first module's path serves as the executable; without an entry or any module it stays
    // empty.
    const RegionOwner owner{core ? core->pid : pid, entry != nullptr && entry->m_moduleCount > 0
                                                        ? table.GetModulePath(row, 0)
                                                        : ""};
    // This branch prints sums by file and returns, so chosen columns have no effect on it, and its
    // status depends on the groups found.
    if (line.regionsByFile) {
        const std::vector<FileGroup> groups = GroupByFile(regions.Regions());
        const std::string text =
            FormatFileGroups(groups, owner, line.regionFormat, CCommandOutput::IsTerminal(out));
        std::fwrite(text.data(), 1, text.size(), out);
        return groups.empty() ? 1 : 0;
    }
    if (!line.regionColumns.empty()) {
        std::vector<std::size_t> shown;
        // "all" stands alone in the list and expands to each index in the table's own order;
        // otherwise this loop adds nothing and the keys below decide.
        for (std::size_t c = 0; c < regions.Columns().size(); ++c)
            if (line.regionColumns.front() == "all")
                shown.push_back(c);
        for (const std::string& key : line.regionColumns)
            if (const std::optional<std::size_t> column = regions.ColumnNamed(key))
                shown.push_back(*column);
        regions.SetShownColumns(std::move(shown));
    }
    const std::string text =
        FormatRegions(regions, owner, line.regionFormat, CCommandOutput::IsTerminal(out));
    // Written by length, so a percent sign in a mapping's name is not taken as a format.
    std::fwrite(text.data(), 1, text.size(), out);
    return regions.RowCount() > 0 ? 0 : 1;
}
