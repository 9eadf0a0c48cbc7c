// memscape --processes: every process's memory, or the sums by user or program, printed or
// written to a file, with no window.
#pragma once

#include <cstdio>

#include "app/command_line.h"

// Reads the machine and prints (or writes, with --output) the table in the line's grouping
// and format: 0 done, 2 after a message on err (processes that cannot be listed, a file that
// cannot be written).
int RunProcessesCommand(const CommandLine& line, std::FILE* out, std::FILE* err);
