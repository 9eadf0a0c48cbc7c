#include "app/processes_command.h"

#include "app/process_export.h"
#include "app/refusal_text.h"
#include "inventory/name_text.h"
#include "platform/files/atomic_file.h"

#include <string>
#include <unistd.h>

namespace {

int Refuse(std::FILE* err, const std::string& message) {
    std::fprintf(err, "memscape: %s\nTry 'memscape --help' for more.\n", message.c_str());
    return 2;
}

} // namespace

std::optional<int> ProcessesCommand(int argc, char** argv, std::FILE* out, std::FILE* err) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            break;
        }
        // Help and the version come first, whatever else is given.
        if (argument == "--help" || argument == "-h" || argument == "--version") {
            return std::nullopt;
        }
        asked = asked || argument == "--processes";
    }
    if (!asked) {
        return std::nullopt;
    }
    const char* byText = nullptr;
    const char* formatText = nullptr;
    const char* outputText = nullptr;
    bool processes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--processes") {
            if (processes) {
                return Refuse(err, "--processes is given twice");
            }
            processes = true;
            continue;
        }
        const char** slot = argument == "--by"       ? &byText
                            : argument == "--format" ? &formatText
                            : argument == "--output" ? &outputText
                                                     : nullptr;
        if (slot == nullptr) {
            return Refuse(err,
                          "--processes takes --by, --format and --output, not '" + argument + "'");
        }
        if (i + 1 >= argc) {
            return Refuse(err, argument + " needs a value");
        }
        if (*slot != nullptr) {
            return Refuse(err, argument + " is given twice");
        }
        *slot = argv[++i];
    }
    const std::optional<ProcessGrouping> by =
        ProcessGroupingNamed(byText != nullptr ? byText : "process");
    if (!by) {
        return Refuse(err,
                      std::string("--by takes process, user or program, not '") + byText + "'");
    }
    const std::optional<ProcessFormat> format =
        ProcessFormatNamed(formatText != nullptr ? formatText : "table");
    if (!format) {
        return Refuse(err, std::string("'") + formatText +
                               "' is not a format of --processes (table, csv, json or "
                               "openmetrics)");
    }
    if (outputText != nullptr && *outputText == '\0') {
        return Refuse(err, "--output needs a file name");
    }

    MachineSizes machine;
    ReadMachineSizes(&machine);
    if (!machine.listed) {
        std::fprintf(err, "memscape: the processes of this machine cannot be listed (/proc)\n");
        return 2;
    }
    CProcessSizeTable table(RefusalReason);
    table.SetGrouping(*by);
    table.SetMachine(std::move(machine));
    const bool terminal = outputText == nullptr && ::isatty(::fileno(out)) == 1;
    const std::string text = FormatProcesses(table, *format, terminal);
    if (outputText == nullptr) {
        std::fwrite(text.data(), 1, text.size(), out);
        return 0;
    }
    std::string why;
    if (!WriteFileAtomically(outputText, text, &why)) {
        std::fprintf(err, "memscape: the processes cannot be written to %s: %s\n",
                     PrintableName(outputText).c_str(), why.c_str());
        return 2;
    }
    return 0;
}
