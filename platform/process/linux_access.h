// Why the kernel keeps this user from reading another process's memory: what /proc shows
// any user about that process and about this one.
#pragma once

#include "platform/process/linux_address_space.h"
#include "platform/process/process_api.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The lines of /proc/<pid>/status that tell whether and why the process can be read.
struct ProcStatus {
    char state = '?';                 // R, S, D, Z (zombie), X (dead), ...
    std::optional<bool> kernelThread; // "Kthread:", which only newer kernels print
    bool hasMemory = false;           // a "VmSize:" line: the process has an address space
    long parent = 0;                  // "PPid:"
    std::array<long, 4> uids{};       // real, effective, saved, file system
    bool valid = false;               // State and Uid were read
};

ProcStatus ParseProcStatus(std::string_view text);

// The name of the user's account, "" when no account has the id.
std::string UserName(DWORD uid);

// The cause of a refused read of pid's memory, or ACCESS_PROBLEM_NONE when it can be read.
PROCESS_ACCESS_PROBLEM ExplainProcessRefusal(pid_t pid);

// The cause of a refused read of the page at the absolute address of a process whose memory
// can otherwise be read; space is its mappings as a handle read them.
PROCESS_ACCESS_PROBLEM ExplainPageRefusal(pid_t pid, const LinuxAddressSpace& space,
                                          std::uint64_t address);
