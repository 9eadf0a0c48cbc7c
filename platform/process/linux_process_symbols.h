// The symbol service of a Linux process: its files from its own mappings, each file's tables
// read once and shared, its build id checked against the copy in the process's memory.
#pragma once

#include "platform/process/address_symbols.h"
#include "platform/process/maps_parser.h"

#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <vector>

// Copies what the memory held from address on, as far as it is known without a break, up to
// size: how many bytes were copied.
using MemoryCopy = std::function<std::size_t(std::uint64_t address, void* out, std::size_t size)>;

// The symbols of process pid, whose mappings are these (rising) and whose memory copy reads
// (through what holds the process, so that it never reads another one that took its id).
std::shared_ptr<ProcessSymbols> MakeLinuxProcessSymbols(pid_t pid, std::vector<MapsRegion> mappings,
                                                        MemoryCopy copy);

// The symbols of a process that is gone (a core's), whose mappings are these (rising) and
// whose memory copy reads: its files as this user sees them, each checked by the build id
// its memory held where it held one.
std::shared_ptr<ProcessSymbols> MakeGoneProcessSymbols(std::vector<MapsRegion> mappings,
                                                       MemoryCopy copy);
