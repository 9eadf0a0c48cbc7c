// The command line run in this process on a list of arguments, with what it printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/command_runner.h"

struct CommandLineRun {
    std::optional<int> status; // the exit status, or nothing when the program would go on
    CommandLine options;
    std::string out;
    std::string err;
};

// Runs "memscape" followed by the arguments: its command, or the checks before the window.
CommandLineRun RunCommandLine(const std::vector<std::string>& arguments);
