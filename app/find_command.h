// The search and the narrowing of the command line: the same search and narrowing as the
// Find window's, their hits printed one a line and kept in a file on request, with grep's
// exit codes.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "app/command_line.h"

// Whether the arguments ask for a search (--find, --find-hex, --find-int, --find-float) or a
// narrowing (--narrow FILE), and not for --help or --version.
bool FindCommandAsked(int argc, char** argv);
// Reads such arguments into line (its command Find or Narrow): true, or false with why they
// cannot be used. It reads the arguments alone, as ParseCommandLine does.
bool ParseFindCommand(int argc, char** argv, CommandLine* line, std::string* refusal);

// Runs the line's search (its pattern through its window, region or the whole process) or
// narrowing (line.search.narrowFile) and gives the exit status: 0 with hits, 1 with none, 2 after a
// message on err (a process that cannot be read or held still, a file that cannot be read or
// written).
//
// A search prints "ADDRESS<TAB>REGION<TAB>CONTEXT" for each of the first kSearchHitLimit hits
// (the region's name written out as one field, 16 bytes around the hit in hex); a narrowing
// "ADDRESS<TAB>REGION<TAB>VALUE" for each hit it keeps, and on err how many of how many; with
// --where each line has the hit's section and symbol after. Either says on err how much
// could not be read.
int RunFindCommand(const CommandLine& line, std::FILE* out, std::FILE* err);
