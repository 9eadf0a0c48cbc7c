// memscape --why PID: what the process tree's label says of a process, at length.
#pragma once

#include <cstdio>

#include "app/command_line.h"

// Prints why this user cannot read the process and what would help: 0; 1 when it can be read;
// 2 with a message on err when no process has the id.
int RunWhyCommand(const CommandLine& line, std::FILE* out, std::FILE* err);
