// memscape --processes: every process's memory, or the sums by user or program, printed or
// written to a file, with no window.
#pragma once

#include <cstdio>
#include <optional>

// When the arguments ask for --processes, reads the machine and prints (or writes, with
// --output) the table in the format asked for, and gives the exit status: 0 done, 2 after a
// message on err (an argument it cannot use, processes that cannot be listed, a file that
// cannot be written). Nothing when the arguments do not ask for it.
std::optional<int> ProcessesCommand(int argc, char** argv, std::FILE* out, std::FILE* err);
