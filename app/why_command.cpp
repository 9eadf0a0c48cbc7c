/*
 * Looks the process up in a fresh table and prints the access problem kept for its row: a label, a
 * reason and, where there is one, a remedy.
 */
#include "app/why_command.h"

#include <string>

#include "app/named_process.h"
#include "app/refusal_text.h"
#include "inventory/process_table.h"

int RunWhyCommand(const CommandLine& line, std::FILE* out, std::FILE* err) {
    CProcessTable table;
    const LONG row = LookUpNamedProcess(table, line.processId, err);
    if (row < 0)
        return 2;
    const PROCESS_ACCESS_PROBLEM& problem = table.GetAccessProblem(row);
    // With no refusal to explain this is the negative answer, but it still goes to out.
    if (problem.Cause == ACCESS_PROBLEM_NONE) {
        std::fprintf(out, "pid %u: can be read\n", line.processId);
        return 1;
    }
    std::fprintf(out, "pid %u: %s\nreason: %s\n", line.processId, RefusalLabel(problem).c_str(),
                 RefusalReason(problem).c_str());
    const std::string remedy = RefusalRemedy(problem);
    if (!remedy.empty())
        std::fprintf(out, "help: %s\n", remedy.c_str());
    return 0;
}
