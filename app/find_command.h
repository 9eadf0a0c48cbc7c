// The search and the narrowing of the command line: the same search and narrowing as the
// Find window's, their hits printed one a line and kept in a file on request, with grep's
// exit codes.
#pragma once

#include <cstdio>
#include <optional>

#include "app/command_line.h"

// When the arguments ask for a search (--find, --find-hex, --find-int, --find-float) or a
// narrowing (--narrow FILE), runs it and gives the exit status: 0 with hits, 1 with none, 2
// after a message on err (arguments it cannot use, a process that cannot be read or held
// still, a file that cannot be read or written). Nothing when they ask for neither, or for
// --help or --version.
//
// A search prints "ADDRESS<TAB>REGION<TAB>CONTEXT" for each of the first kSearchHitLimit hits
// (the region's name written out as one field, 16 bytes around the hit in hex); a narrowing
// "ADDRESS<TAB>REGION<TAB>VALUE" for each hit it keeps, and on err how many of how many.
// Either says on err how much could not be read.
std::optional<int> FindCommand(int argc, char** argv, std::FILE* out, std::FILE* err);

// Searches options.processId for *options.find (the window at options.window when one is
// given, else the whole process) and prints its hits as FindCommand does.
int RunFindCommand(const StartOptions& options, std::FILE* out, std::FILE* err);
