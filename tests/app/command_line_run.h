// The command line's parser run in this process on a list of arguments, with what it
// printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"

struct CommandLineRun {
    std::optional<int> status; // the exit status, or nothing when the program would go on
    StartOptions options;
    std::string out;
    std::string err;
};

// Runs ParseCommandLine on "memscape" followed by the arguments.
CommandLineRun RunCommandLine(const std::vector<std::string>& arguments);
