#include "inventory/process_sizes.h"

#include "platform/process/core_processes.h"

#include <cerrno>
#include <map>

namespace {

// A machine lists fewer processes than this (the kernel's pid_max is at most 4 million, but
// one list this long would be read for minutes).
constexpr std::size_t kMaxProcesses = 1 << 20;

std::vector<DWORD> ListProcesses(bool* listed) {
    std::vector<DWORD> ids(1024);
    for (;;) {
        DWORD returned = 0;
        const auto bytes = static_cast<DWORD>(ids.size() * sizeof(DWORD));
        if (!EnumProcesses(ids.data(), bytes, &returned)) {
            *listed = false;
            return {};
        }
        // A full buffer may have left some out: ask again with room for more.
        if (returned < bytes || ids.size() >= kMaxProcesses) {
            ids.resize(returned / sizeof(DWORD));
            // A core shown beside the processes holds none of the machine's memory.
            std::erase_if(ids, IsCoreProcessId);
            *listed = true;
            return ids;
        }
        ids.resize(ids.size() * 2);
    }
}

// Why the sizes of a process could not be read, when the read failed with error.
PROCESS_ACCESS_PROBLEM RefusalOf(DWORD pid, int error) {
    PROCESS_ACCESS_PROBLEM problem;
    if (!GetProcessAccessProblem(pid, &problem) || problem.Cause == ACCESS_PROBLEM_NONE) {
        // Its memory can be read, yet its sizes could not: it ended in between, or the kernel
        // refused them for a cause not seen from here.
        problem = AccessProblemOf(error == ESRCH || error == ENOENT ? ACCESS_PROBLEM_EXITED
                                                                    : ACCESS_PROBLEM_UNKNOWN);
    }
    return problem;
}

} // namespace

void ProcessMemory::Add(const ProcessMemory& other) {
    rss += other.rss;
    pss += other.pss;
    uss += other.uss;
    swap += other.swap;
    swapPss += other.swapPss;
}

ProcessMemory MemoryOf(const PROCESS_MAPPING_SIZES& rollup) {
    return {rollup.Rss, rollup.Pss, rollup.PrivateClean + rollup.PrivateDirty, rollup.Swap,
            rollup.SwapPss};
}

std::string ProgramOf(const std::string& commandLine) {
    // The kernel's own name of a process without arguments, "[kworker/0:1]", is kept whole.
    if (commandLine.starts_with('[')) {
        return commandLine;
    }
    const std::size_t space = commandLine.find(' ');
    const std::string first = commandLine.substr(0, space);
    const std::size_t slash = first.rfind('/');
    if (slash == std::string::npos) {
        return first.empty() ? commandLine : first;
    }
    // "/usr/bin/" alone names no file: the text after the last slash that has one.
    return slash + 1 < first.size() ? first.substr(slash + 1) : first;
}

void ReadMachineSizes(MachineSizes* machine,
                      const std::function<bool(std::size_t, std::size_t)>& step) {
    machine->processes.clear();
    SYSTEM_MEMORY memory;
    machine->memory = QuerySystemMemory(&memory) ? std::optional(memory) : std::nullopt;
    const std::vector<DWORD> ids = ListProcesses(&machine->listed);
    machine->processes.reserve(ids.size());
    // Names are looked up once per user in each reading: the accounts change rarely, and
    // a lookup may read the whole account database.
    std::map<DWORD, std::string> users;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (step && !step(i, ids.size())) {
            return;
        }
        const DWORD pid = ids[i];
        // Every process grants the limited right while it runs: no handle, no process.
        const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (handle == nullptr) {
            continue;
        }
        // Who runs it first: a kernel thread, which has no memory of its own to show, is left
        // out before anything else of it is read.
        PROCESS_IDENTITY identity;
        PROCESS_MAPPING_SIZES rollup;
        int error = 0;
        ProcessSizes row;
        const bool known = QueryProcessIdentity(handle, &identity) && !identity.KernelThread;
        row.sized = known && QueryProcessSizes(handle, &rollup, &error);
        CloseHandle(handle);
        if (!known) {
            continue;
        }
        if (row.sized) {
            row.memory = MemoryOf(rollup);
        } else {
            row.problem = RefusalOf(pid, error);
            if (row.problem.Cause == ACCESS_PROBLEM_KERNEL_THREAD) {
                continue;
            }
        }
        row.processId = pid;
        row.uid = identity.Uid;
        auto [user, added] = users.try_emplace(identity.Uid);
        if (added && !LookupAccountName(identity.Uid, &user->second)) {
            user->second = std::to_string(identity.Uid);
        }
        row.user = user->second;
        row.program = ProgramOf(identity.CommandLine);
        row.commandLine = std::move(identity.CommandLine);
        row.commandLineCut = identity.CommandLineCut;
        machine->processes.push_back(std::move(row));
    }
    if (step) {
        step(ids.size(), ids.size());
    }
}
