/*
 * Finds one process by its id and settles which window of its address space to show. Failures are
 * written to err as they are found, so callers get only -1 or an empty optional and need print
 * nothing more. The overload for a command line finds the row first, then has WindowToShow check
 * the window if the line names one.
 */
#include "app/named_process.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/refusal_text.h"
#include "inventory/name_text.h"

namespace {

std::string ProcessName(DWORD processId) {
    return "process " + std::to_string(processId);
}

} // namespace

LONG LookUpNamedProcess(CProcessTable& table, DWORD processId, std::FILE* err) {
    // The row is searched for only after this call, which brings the process into the table.
    table.RefreshOne(processId);
    const LONG row = table.FindProcessRow(processId);
    if (row < 0)
        std::fprintf(err, "memscape: no process has the id %u\nTry 'memscape --help' for more.\n",
                     processId);
    return row;
}

LONG LookUpNamedProcess(CProcessTable& table, const CommandLine& line, std::FILE* err) {
    const LONG row = LookUpNamedProcess(table, line.processId, err);
    // Only the success of the check counts here; the base it returns is dropped. With no window
    // named, a process without mappings still gets its row.
    if (row >= 0 && line.window && !WindowToShow(table, row, line.window, line.windowText, err))
        return -1;
    return row;
}

std::optional<ULONGLONG> WindowToShow(const CProcessTable& table, LONG row,
                                      std::optional<ULONGLONG> asked, const std::string& askedText,
                                      std::FILE* err) {
    const ProcessEntry* entry = table.GetProcessEntry(row);
    const std::string process = ProcessName(entry != nullptr ? entry->m_processId : 0);
    // Window 0 too must hold a mapping (it holds nothing in most 64-bit processes), and a
    // process with no mappings at all has no window to show.
    std::vector<ULONGLONG> bases;
    const LONG listed = table.ListAddressWindows(row, &bases);
    // Two failures share this message: a list that could not be read keeps its own code, while one
    // read well but empty is given -4.
    if (listed != 0 || bases.empty()) {
        std::fprintf(err, "memscape: %s\n",
                     RefusedRowText(table, row, listed != 0 ? listed : -4,
                                    listed != 0 ? "the address space of " + process +
                                                      " cannot be read by this user"
                                                : process + " has no mappings")
                         .c_str());
        return std::nullopt;
    }
    // The first base serves as the lowest, which relies on the list being in ascending order.
    if (!asked)
        return bases.front();
    if (std::find(bases.begin(), bases.end(), *asked) != bases.end())
        return asked;
    std::string names;
    for (ULONGLONG base : bases) {
        // The longest piece is ", 0x" and 16 digits, 21 bytes with the closing zero.
        char text[24];
        std::snprintf(text, sizeof text, "%s0x%llx", names.empty() ? "" : ", ",
                      static_cast<unsigned long long>(base));
        names += text;
    }
    std::fprintf(err,
                 "memscape: %s has nothing mapped in the window at %s; its windows are %s\n"
                 "Try 'memscape --help' for more.\n",
                 process.c_str(), PrintableName(askedText).c_str(), names.c_str());
    return std::nullopt;
}
