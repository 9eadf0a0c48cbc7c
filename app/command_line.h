// The program's command line: which process to show at start, and through
// which address window; a search to print instead of a window; --help and --version.
#pragma once

#include <cstdio>
#include <optional>

#include "inventory/search_pattern.h"
#include "platform/win_types.h"

struct StartOptions {
    DWORD processId = 0; // 0: none, the tree alone
    ULONGLONG window = 0;
    bool windowGiven = false;
    // --find, --find-hex, --find-int: search the process and print the hits, no window.
    std::optional<PatternRequest> find;
};

// Reads the arguments into options. Gives the exit status when the program
// should stop here: 0 after --help or --version (printed to out), 2 after a
// message on err for input it cannot use. A process is checked against this
// machine's: it must run, and the window must be one that holds a mapping.
std::optional<int> ParseCommandLine(int argc, char** argv, StartOptions* options, std::FILE* out,
                                    std::FILE* err);
