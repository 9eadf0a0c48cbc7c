// The search of the command line: the same search as the Find window's, its hits printed
// one a line, with grep's exit codes.
#pragma once

#include <cstdio>

#include "app/command_line.h"

// Searches the line's process for its pattern (the window at line.window when one is given,
// else the whole process) and prints to out one line per hit:
// "ADDRESS<TAB>REGION<TAB>CONTEXT", the region's name written out as one field, and on err
// how much could not be read. 0 with hits, 1 with none, 2 (after a message on err) when the
// process cannot be searched.
int RunFindCommand(const CommandLine& line, std::FILE* out, std::FILE* err);
