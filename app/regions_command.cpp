#include "app/regions_command.h"

#include "app/command_output.h"
#include "app/refusal_text.h"

#include "inventory/region_table.h"

#include <algorithm>
#include <string>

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

int PrintRegions(const CProcessTable& table, LONG row, RegionFormat format, std::FILE* out,
                 std::FILE* err, const RegionsView& view) {
    const ProcessEntry* entry = table.GetProcessEntry(row);
    const DWORD pid = entry != nullptr ? entry->m_processId : 0;
    CRegionTable regions;
    const LONG code = regions.Load(table, row);
    if (code != 0) {
        std::fprintf(err, "memscape: %s\n",
                     RefusedRowText(table, row, code,
                                    "the mappings of process " + std::to_string(pid) + " " +
                                        RegionsFailureReason(code))
                         .c_str());
        return 2;
    }
    const RegionOwner owner{
        pid, entry != nullptr && entry->m_moduleCount > 0 ? table.GetModulePath(row, 0) : ""};
    if (view.byFile) {
        const std::vector<FileGroup> groups = GroupByFile(regions.Regions());
        const std::string text = FormatFileGroups(groups, owner, format);
        std::fwrite(text.data(), 1, text.size(), out);
        return groups.empty() ? 1 : 0;
    }
    if (!view.columns.empty()) {
        std::vector<std::size_t> shown;
        for (std::size_t c = 0; c < regions.Columns().size(); ++c)
            if (view.columns.front() == "all")
                shown.push_back(c);
        for (const std::string& key : view.columns)
            if (const std::optional<std::size_t> column = regions.ColumnNamed(key))
                shown.push_back(*column);
        regions.SetShownColumns(std::move(shown));
    }
    const std::string text = FormatRegions(regions, owner, format, CCommandOutput::IsTerminal(out));
    std::fwrite(text.data(), 1, text.size(), out);
    return regions.RowCount() > 0 ? 0 : 1;
}
