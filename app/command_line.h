// The program's command line: which process to show at start, and through
// which address window, or which program to start and show; a search to print instead of
// a window; --help and --version.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/find_request.h"
#include "inventory/region_export.h"
#include "inventory/search_pattern.h"
#include "platform/win_types.h"

struct StartOptions {
    DWORD processId = 0;             // 0: none, the tree alone
    std::optional<ULONGLONG> window; // none: the lowest that holds a mapping
    // --window whole: every mapping of the process in one picture (and no window above).
    bool wholeProcess = false;
    // After "--": the program to start as a child and show, with its arguments.
    std::vector<std::string> program;
    // End that child when the window closes.
    bool killOnExit = false;
    // --find, --find-hex, --find-int: search the process and print the hits, no window.
    std::optional<PatternRequest> find;
    bool findWhere = false; // --find* --where: each hit's section and symbol too
    // --find*, --narrow: the search or narrowing to run instead of a window, all it asks for.
    std::optional<FindRequest> search;
    bool byResidency = false; // the map's colouring at start, or of the saved map
    std::string saveMap;      // save the map to this PNG file and stop, without a window
};

// Reads the arguments into options. Gives the exit status when the program
// should stop here: 0 after --help or --version (printed to out), 2 after a
// message on err for input it cannot use; after --why PID, 0 with the reason
// printed or 1 when the process can be read. A process is checked against this
// machine's: it must run, and the window must be one that holds a mapping. With
// --regions the process's regions are printed to out and their status given (0 printed,
// 1 none, 2 refused), without any window. With --save-map the map is saved here, without a
// window or a display: 0 when it was written, 2 with a message when not. --snapshot and
// --compare do their work here too, and give 0, or 2 on errors; so does --where ADDRESS...
// (0 some address mapped, 1 none, 2 on errors).
std::optional<int> ParseCommandLine(int argc, char** argv, StartOptions* options, std::FILE* out,
                                    std::FILE* err);
