// What each process of the machine costs in memory, read from its smaps_rollup: one short
// read a process, so that the whole machine can be read in a moment.
#pragma once

#include "platform/process/process_api.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The memory of one process, in bytes.
struct ProcessMemory {
    ULONGLONG rss = 0;     // resident
    ULONGLONG pss = 0;     // resident, shared pages divided among their sharers
    ULONGLONG uss = 0;     // resident and mapped by this process alone (private clean + dirty)
    ULONGLONG swap = 0;    // swapped out
    ULONGLONG swapPss = 0; // swapped out, divided among the sharers

    void Add(const ProcessMemory& other);
    bool operator==(const ProcessMemory&) const = default;
};

ProcessMemory MemoryOf(const PROCESS_MAPPING_SIZES& rollup);

// One process: who runs it, its command line, and its memory or why it cannot be read.
struct ProcessSizes {
    DWORD processId = 0;
    DWORD uid = 0;
    std::string user;        // the account's name; the user id in digits when it has none
    std::string commandLine; // as PROCESS_IDENTITY gives it
    bool commandLineCut = false;
    std::string program; // the file name of its first argument: what its processes share
    bool sized = false;
    ProcessMemory memory; // when sized
    // Why not sized: the cause that the kernel refuses this user for, or that it has exited.
    PROCESS_ACCESS_PROBLEM problem;
};

// Every process of the machine, the machine's memory beside them.
struct MachineSizes {
    std::vector<ProcessSizes> processes; // in the order the kernel lists them
    std::optional<SYSTEM_MEMORY> memory; // nothing when /proc/meminfo cannot be read
    bool listed = false;                 // false: the processes could not be listed at all
};

// The file name of the first argument of a command line ("/usr/bin/bash -l" gives "bash");
// a name in brackets, the kernel's for a process without arguments ("[kthreadd]"), whole.
std::string ProgramOf(const std::string& commandLine);

// Reads every process's identity and sizes now, except kernel threads (which have no memory of
// their own to show). step, when given, hears how far the reading is (processes done of all)
// after each one and stops it by returning false; the processes read until then are kept.
void ReadMachineSizes(MachineSizes* machine,
                      const std::function<bool(std::size_t done, std::size_t total)>& step = {});
