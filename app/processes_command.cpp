/*
 * Reads the machine once, formats the table in memory and then sends the text either to out or to
 * the named file, so a failed listing leaves an existing file untouched.
 */
#include "app/processes_command.h"

#include "app/command_output.h"
#include "app/process_export.h"
#include "app/refusal_text.h"
#include "inventory/name_text.h"
#include "platform/files/atomic_file.h"

#include <string>

int RunProcessesCommand(const CommandLine& line, std::FILE* out, std::FILE* err) {
    MachineSizes machine;
    ReadMachineSizes(&machine);
    if (!machine.listed) {
        std::fprintf(err, "memscape: the processes of this machine cannot be listed (/proc)\n");
        return 2;
    }
    CProcessSizeTable table(RefusalReason);
    table.SetGrouping(line.grouping);
    // The sizes are moved into the table, so the test of machine.listed has to come before this.
    table.SetMachine(std::move(machine));
    // A file or a pipe gets the form meant for programs, with names kept exact in CSV.
    const bool terminal = !line.output && CCommandOutput::IsTerminal(out);
    const std::string text = FormatProcesses(table, line.processFormat, terminal);
    if (!line.output) {
        std::fwrite(text.data(), 1, text.size(), out);
        return 0;
    }
    std::string why;
    if (!WriteFileAtomically(*line.output, text, &why)) {
        std::fprintf(err, "memscape: the processes cannot be written to %s: %s\n",
                     PrintableName(*line.output).c_str(), why.c_str());
        return 2;
    }
    return 0;
}
