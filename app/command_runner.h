// The commands of the command line, each run by its own runner over the same document or
// inventory calls as the windows; every runner looks up only the process it names.
#pragma once

#include <cstdio>
#include <optional>

#include "app/command_line.h"

// Runs the line's command and gives the program's exit status; nothing for the window, once
// the process and window it names at start are checked against this machine's.
std::optional<int> RunCommand(const CommandLine& line, std::FILE* out, std::FILE* err);

// Reads the arguments and runs their command: the exit status (2 after a message on err for a
// line that cannot be used), or nothing when the window is to be opened as line says.
std::optional<int> RunCommandLine(int argc, char** argv, CommandLine* line, std::FILE* out,
                                  std::FILE* err);
