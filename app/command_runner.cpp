#include "app/command_runner.h"

#include <string>

#include "app/find_command.h"
#include "app/named_process.h"
#include "app/processes_command.h"
#include "app/regions_command.h"
#include "app/save_map_command.h"
#include "app/snapshot_command.h"
#include "app/where_command.h"
#include "app/why_command.h"
#include "inventory/name_text.h"
#include "inventory/process_table.h"
#include "platform/process/core_processes.h"

namespace {

// The window opens on the process and window named, when they are there to be shown.
std::optional<int> CheckWindowStart(const CommandLine& line, std::FILE* err) {
    if (line.processId == 0)
        return std::nullopt;
    CProcessTable table;
    if (LookUpNamedProcess(table, line, err) < 0)
        return 2;
    return std::nullopt;
}

} // namespace

std::optional<int> RunCommand(const CommandLine& line, std::FILE* out, std::FILE* err) {
    switch (line.command) {
    case Command::Window:
        return CheckWindowStart(line, err);
    case Command::Help:
        std::fputs(UsageText(), out);
        return 0;
    case Command::Version:
        std::fputs("memscape 0.1\n", out);
        return 0;
    case Command::Why:
        return RunWhyCommand(line, out, err);
    case Command::Regions:
        return RunRegionsCommand(line, out, err);
    case Command::Find:
    case Command::Narrow:
        return RunFindCommand(line, out, err);
    case Command::Snapshot:
        return RunSnapshotCommand(line, out, err);
    case Command::Compare:
        return RunCompareCommand(line, out, err);
    case Command::SaveMap:
        return RunSaveMapCommand(line, out, err);
    case Command::Processes:
        return RunProcessesCommand(line, out, err);
    case Command::Where:
        return RunWhereCommand(line, out, err);
    }
    return 2;
}

std::optional<int> RunCommandLine(int argc, char** argv, CommandLine* line, std::FILE* out,
                                  std::FILE* err) {
    std::string refusal;
    if (!ParseCommandLine(argc, argv, line, &refusal)) {
        // The message may quote an argument or name a file, either of which may hold control
        // characters.
        std::fprintf(err, "memscape: %s\nTry 'memscape --help' for more.\n",
                     PrintableName(refusal).c_str());
        return 2;
    }
    if (!line->coreFile.empty()) {
        // The core is opened as a process of its own, which every command then names.
        std::string error;
        const DWORD id = OpenCoreProcess(line->coreFile, &error);
        if (id == 0) {
            std::fprintf(err, "memscape: %s\n", PrintableName(error).c_str());
            return 2;
        }
        // A damaged core is shown as far as it is whole; what is missing is said first.
        if (const std::optional<CoreProcessSummary> core = DescribeCoreProcess(id)) {
            for (const std::string& damage : core->damage)
                std::fprintf(err, "memscape: %s: %s\n", PrintableName(core->path).c_str(),
                             PrintableName(damage).c_str());
        }
        line->processId = id;
    }
    return RunCommand(*line, out, err);
}
