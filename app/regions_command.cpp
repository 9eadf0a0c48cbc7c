#include "app/regions_command.h"

#include "app/command_output.h"
#include "app/refusal_text.h"

#include "inventory/region_table.h"
#include "platform/process/core_processes.h"

#include <string>

int PrintRegions(const CProcessTable& table, LONG row, RegionFormat format, std::FILE* out,
                 std::FILE* err) {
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
    // A core is known by the id its process had.
    const std::optional<CoreProcessSummary> core = DescribeCoreProcess(pid);
    const RegionOwner owner{core ? core->pid : pid, entry != nullptr && entry->m_moduleCount > 0
                                                        ? table.GetModulePath(row, 0)
                                                        : ""};
    const std::string text = FormatRegions(regions, owner, format, CCommandOutput::IsTerminal(out));
    std::fwrite(text.data(), 1, text.size(), out);
    return regions.RowCount() > 0 ? 0 : 1;
}
