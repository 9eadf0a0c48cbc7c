#include "app/save_map_command.h"

#include <string>

#include "app/map_file.h"
#include "app/named_process.h"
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
    std::string error;
    if (!(line.wholeProcess
              ? SaveWholeProcessMap(table, row, line.byResidency, line.saveMap, &error)
              : SaveProcessMap(table, row, line.byResidency, line.saveMap, &error))) {
        std::fprintf(err, "memscape: %s\n", PrintableName(error).c_str());
        return 2;
    }
    return 0;
}
