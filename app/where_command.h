// --where: what each address of a process is in the file mapped there, one line each.
#pragma once

#include <cstdio>
#include <vector>

#include "app/command_line.h"
#include "platform/win_types.h"

class CProcessTable;

// Prints, per address, "ADDRESS\tMAPPING\tSECTION\tSYMBOL+OFFSET" (fields empty where nothing
// is known) and, on err, why nothing is known of a file where that is worth saying. 0 when
// some address lies in a mapping, 1 when none does, 2 when the process cannot be read.
int WhereCommand(const CProcessTable& table, LONG row, const std::vector<ULONGLONG>& addresses,
                 std::FILE* out, std::FILE* err);

// --pid PID --where ADDRESS...: the line's process looked up alone, then WhereCommand.
int RunWhereCommand(const CommandLine& line, std::FILE* out, std::FILE* err);
