// The symbol service of a Linux process: its files from its own mappings, each file's tables
// read once and shared, its build id checked against the copy in the process's memory.
#pragma once

#include "platform/process/address_symbols.h"
#include "platform/process/maps_parser.h"

#include <sys/types.h>
#include <vector>

// The symbols of process pid, whose mappings are these (rising).
std::shared_ptr<ProcessSymbols> MakeLinuxProcessSymbols(pid_t pid,
                                                        std::vector<MapsRegion> mappings);
