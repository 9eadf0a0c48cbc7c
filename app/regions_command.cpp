#include "app/regions_command.h"

#include "app/command_output.h"
#include "app/named_process.h"
#include "app/refusal_text.h"

#include "inventory/process_table.h"
#include "inventory/region_table.h"

#include <string>

int RunRegionsCommand(const CommandLine& line, std::FILE* out, std::FILE* err) {
    CProcessTable table;
    const LONG row = LookUpNamedProcess(table, line.processId, err);
    if (row < 0)
        return 2;
    const ProcessEntry* entry = table.GetProcessEntry(row);
    const DWORD pid = line.processId;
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
    const std::string text =
        FormatRegions(regions, owner, line.regionFormat, CCommandOutput::IsTerminal(out));
    std::fwrite(text.data(), 1, text.size(), out);
    return regions.RowCount() > 0 ? 0 : 1;
}
