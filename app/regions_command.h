// memscape --pid PID --regions: the Regions window's totals and table, printed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"

// Prints the regions of the process in the line's format: 0 when it has regions, 1 when it has
// none, 2 with a message on err when it does not run or they cannot be read.
int RunRegionsCommand(const CommandLine& line, std::FILE* out, std::FILE* err);

// The columns named by a --columns value ("all", or keys separated by commas) into *columns;
// "" or why it cannot be used.
std::string ParseRegionColumns(const std::string& text, std::vector<std::string>* columns);
