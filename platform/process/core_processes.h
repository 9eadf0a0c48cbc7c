// Core files shown as processes beside the live ones: each opened core is a process of its
// own, with a process id that no live process can have, and every process service answers
// for it from the file (its mappings, names and bytes) as it does for a live process.
#pragma once

#include "platform/win_types.h"

#include <optional>
#include <string>
#include <vector>

// Process ids of cores begin here, above the kernel's largest process id (2^22).
constexpr DWORD kFirstCoreProcessId = 0x7F000000;

inline bool IsCoreProcessId(DWORD processId) {
    return processId >= kFirstCoreProcessId && processId <= 0x7FFFFFFF;
}

// What a core says of the process it was taken of.
struct CoreProcessSummary {
    std::string path;    // of the core file as it was opened
    std::string program; // the process's command name, "" when the core does not say
    DWORD pid = 0;       // the process's own id, 0 when the core does not say
    int signal = 0;      // the signal that ended it, 0 for none (a core written by gcore)
    bool is32Bit = false;
    std::vector<std::string> damage; // what is missing from a damaged core, one sentence each
};

// Opens the core file and lists it among the processes from now on: the process id by which
// the process services take it, or 0 with the reason for a person in *error. The first core
// puts the routing of core process ids in front of the services in use.
DWORD OpenCoreProcess(const std::string& path, std::string* error);

// What the core shown as processId says of itself, or nothing for an id that is no core's.
std::optional<CoreProcessSummary> DescribeCoreProcess(DWORD processId);

// The id a process is recorded by in files: a core's, the id its process had (when the core
// says it); any other, the id itself.
DWORD RecordedProcessId(DWORD processId);

// "[core] FILE: PROGRAM (pid N, signal 11)", for the tree and messages.
std::string CoreProcessLabel(const CoreProcessSummary& core);
