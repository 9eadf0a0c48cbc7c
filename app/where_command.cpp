/*
 * Answers for a list of addresses with one tab-separated row each. RunWhereCommand finds the
 * process's row in a table of its own, and WhereCommand opens that row's symbols once, then
 * describes the addresses in the order given. Rows go to out and complaints to err, so a file
 * whose symbols fail disturbs neither the rows nor the exit code.
 */
#include "app/where_command.h"

#include "app/hit_text.h"
#include "app/named_process.h"
#include "app/refusal_text.h"
#include "app/symbol_text.h"
#include "inventory/name_text.h"
#include "inventory/process_table.h"

#include <string>

int WhereCommand(const CProcessTable& table, LONG row, const std::vector<ULONGLONG>& addresses,
                 std::FILE* out, std::FILE* err) {
    LONG code = 0;
    const std::shared_ptr<ProcessSymbols> symbols = table.OpenSymbols(row, &code);
    if (symbols == nullptr) {
        // The entry can be null, in which case the message names process 0.
        const ProcessEntry* entry = table.GetProcessEntry(row);
        const std::string pid = std::to_string(entry != nullptr ? entry->m_processId : 0);
        std::fprintf(err, "memscape: %s\n",
                     RefusedRowText(table, row, code,
                                    "process " + pid +
                                        " does not let this user read its mappings and memory")
                         .c_str());
        return 2;
    }
    bool anyMapped = false;
    for (const ULONGLONG address : addresses) {
        const ADDRESS_SYMBOL symbol = symbols->Describe(address);
        // One mapped address is enough and later ones cannot undo it: unmapped, mapped, unmapped
        // still returns 0. An empty list leaves this false and returns 1.
        anyMapped = anyMapped || symbol.Status != SYMBOL_NOT_MAPPED;
        const std::string where = HitAddressText(address);
        std::fprintf(out, "%s\t%s\t%s\t%s\n", where.c_str(), PrintableName(symbol.Mapping).c_str(),
                     SectionField(symbol).c_str(), SymbolField(symbol).c_str());
        if (const std::string problem = SymbolProblem(symbol); !problem.empty()) {
            std::fprintf(err, "memscape: %s: %s\n", where.c_str(), problem.c_str());
        }
    }
    return anyMapped ? 0 : 1;
}

int RunWhereCommand(const CommandLine& line, std::FILE* out, std::FILE* err) {
    CProcessTable table;
    const LONG row = LookUpNamedProcess(table, line.processId, err);
    if (row < 0)
        return 2;
    return WhereCommand(table, row, line.whereAddresses, out, err);
}
