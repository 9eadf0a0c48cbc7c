#include "app/find_command.h"

#include <string>

#include "app/hit_text.h"
#include "app/named_process.h"
#include "app/refusal_text.h"
#include "app/symbol_text.h"
#include "inventory/memory_search.h"
#include "inventory/process_table.h"

int RunFindCommand(const CommandLine& line, std::FILE* out, std::FILE* err) {
    SearchPattern pattern;
    if (const std::string refusal = ParsePattern(*line.find, &pattern); !refusal.empty()) {
        std::fprintf(err, "memscape: %s\n", refusal.c_str());
        return 2;
    }
    CProcessTable table;
    const LONG row = LookUpNamedProcess(table, line, err);
    if (row < 0)
        return 2;
    CMemorySearch search;
    const LONG code =
        search.Prepare(table, row, pattern, !line.window.has_value(), line.window.value_or(0));
    if (code != 0) {
        const std::string pid = "process " + std::to_string(line.processId);
        const std::string why =
            code == -2
                ? pid + " has ended"
                : RefusedRowText(table, row, code,
                                 pid + (code == -5 ? " does not let this user read its memory"
                                                   : " does not let this user read its mappings"));
        std::fprintf(err, "memscape: %s\n", why.c_str());
        return 2;
    }
    const SearchOutcome outcome = search.Run();
    if (outcome.ended) {
        std::fprintf(err, "memscape: process %u has ended\n", line.processId);
        return 2;
    }
    // Opened after the search, so that it knows the mappings the hits were found in.
    LONG symbolsCode = 0;
    const std::shared_ptr<ProcessSymbols> symbols =
        line.findWhere ? table.OpenSymbols(row, &symbolsCode) : nullptr;
    for (const SearchHit& hit : outcome.hits) {
        std::string where;
        if (line.findWhere) {
            const ADDRESS_SYMBOL symbol =
                symbols ? symbols->Describe(hit.address) : ADDRESS_SYMBOL{};
            where = "\t" + SectionField(symbol) + "\t" + SymbolField(symbol);
        }
        std::fprintf(out, "%s\t%s\t%s%s\n", HitAddressText(hit.address).c_str(),
                     HitRegionText(hit).c_str(), HitContextText(hit).c_str(), where.c_str());
    }
    if (outcome.limited) {
        std::fprintf(err, "memscape: stopped after the first %zu hits\n", kSearchHitLimit);
    }
    if (outcome.bytesUnreadable != 0) {
        std::fprintf(err, "memscape: %s\n", UnreadableText(outcome.bytesUnreadable).c_str());
    }
    return outcome.hits.empty() ? 1 : 0;
}
