#include "app/save_map_command.h"

#include <string>

#include "app/map_file.h"
#include "app/named_process.h"
#include "inventory/address_windows.h"
#include "inventory/name_text.h"
#include "inventory/process_table.h"

int RunSaveMapCommand(const CommandLine& line, std::FILE* /*out*/, std::FILE* err) {
    CProcessTable table;
    const LONG row = LookUpNamedProcess(table, line.processId, err);
    if (row < 0)
        return 2;
    const std::optional<ULONGLONG> window =
        WindowToShow(table, row, line.window, line.windowText, err);
    if (!window)
        return 2;
    table.SetAddressWindow(*window);
    // Without --window, what the window would show first: Whole Process for a 64-bit process,
    // else the lowest window that holds a mapping.
    RegionList listed;
    const bool whole =
        line.wholeProcess ||
        (line.windowText.empty() && table.ListRegions(row, &listed) == 0 && OpensWhole(listed));
    std::string error;
    const bool saved =
        line.frameColours
            ? (whole
                   ? SaveWholeProcessFrameMap(table, row, *line.frameColours, line.saveMap, &error)
                   : SaveProcessFrameMap(table, row, *line.frameColours, line.saveMap, &error))
        : whole ? SaveWholeProcessMap(table, row, line.byResidency, line.saveMap, &error)
                : SaveProcessMap(table, row, line.byResidency, line.saveMap, &error);
    if (!saved) {
        std::fprintf(err, "memscape: %s\n", PrintableName(error).c_str());
        return 2;
    }
    return 0;
}
