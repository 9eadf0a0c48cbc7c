// The command line's parser run in this process on a list of arguments, with what it
// printed; and the program itself run as a child.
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

struct ProgramOutcome {
    int status = -1; // the exit status, or 128 + the number of the signal that ended it
    std::string out; // standard output and standard error together
};

// Runs the built program with the arguments and exactly this environment.
ProgramOutcome RunProgram(std::vector<std::string> arguments, std::vector<std::string> environment);
