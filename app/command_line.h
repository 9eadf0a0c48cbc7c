// The program's command line: which process to show at start, and through
// which address window, or which program to start and show; a search to print instead of
// a window; --help and --version.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "inventory/region_export.h"
#include "platform/win_types.h"

#include "inventory/search_pattern.h"

struct StartOptions {
    DWORD processId = 0;             // 0: none, the tree alone
    std::optional<ULONGLONG> window; // none: the lowest that holds a mapping
    // After "--": the program to start as a child and show, with its arguments.
    std::vector<std::string> program;
    // End that child when the window closes.
    bool killOnExit = false;
    // --find, --find-hex, --find-int: search the process and print the hits, no window.
    std::optional<PatternRequest> find;
};

// Reads the arguments into options. Gives the exit status when the program
// should stop here: 0 after --help or --version (printed to out), 2 after a
// message on err for input it cannot use; after --why PID, 0 with the reason
// printed or 1 when the process can be read. A process is checked against this
// machine's: it must run, and the window must be one that holds a mapping. With
// --regions the process's regions are printed to out and their status given (0 printed,
// 1 none, 2 refused), without any window.
std::optional<int> ParseCommandLine(int argc, char** argv, StartOptions* options, std::FILE* out,
                                    std::FILE* err);
