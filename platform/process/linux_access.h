// Why the kernel keeps this user from reading another process's memory: what /proc shows
// any user about that process and about this one.
#pragma once

#include "platform/process/linux_address_space.h"
#include "platform/process/linux_remote_read.h"
#include "platform/process/process_api.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The lines of /proc/<pid>/status that tell whether and why the process can be read.
struct ProcStatus {
    char state = '?';                        // R, S, D, Z (zombie), X (dead), ...
    std::optional<bool> kernelThread;        // "Kthread:", which only newer kernels print
    bool hasMemory = false;                  // a "VmSize:" line: the process has an address space
    long parent = 0;                         // "PPid:"
    std::array<long, 4> uids{};              // real, effective, saved, file system
    std::optional<std::array<long, 4>> gids; // the same of its groups, when "Gid:" was read
    bool valid = false;                      // State and Uid were read
};

ProcStatus ParseProcStatus(std::string_view text);

// What the reading process brings to the kernel's ptrace read-access rule, which
// process_vm_readv applies with its real user and group.
struct ReaderFacts {
    long uid = 0;
    long gid = 0;
    bool privileged = false; // CAP_SYS_PTRACE in its effective set
    long yamaScope = -1;     // kernel.yama.ptrace_scope, -1 where the kernel has no Yama
    // Whether the target descends from the reader (asked only where Yama's scope 1 needs it).
    std::function<bool()> descends;
};

// The cause of a refused read from the facts /proc shows about the target: its status, the
// owner of the files of its /proc entry, and whether its memory could be read; the rule is
// the kernel's, in its order (a kernel thread or a zombie has no memory to read; then the
// user ids and the group ids, then dumpability, which CAP_SYS_PTRACE passes; then Yama).
PROCESS_ACCESS_PROBLEM ClassifyRefusal(const ProcStatus& target, long entryOwner, bool readable,
                                       const ReaderFacts& reader);

// The name of the user's account, "" when no account has the id.
std::string UserName(DWORD uid);

// The cause of a refused read of pid's memory, or ACCESS_PROBLEM_NONE when it can be read.
PROCESS_ACCESS_PROBLEM ExplainProcessRefusal(pid_t pid);

// The cause of a refused read of the page at the absolute address of a process whose memory
// can otherwise be read; mapping is the one that holds it (null where none does), as the
// kernel told it for that address or a listing gave it.
PROCESS_ACCESS_PROBLEM ExplainPageRefusal(const RemoteTarget& target, const MapsRegion* mapping,
                                          std::uint64_t address);

// The kernel's files of page frames: one 64-bit word a frame.
constexpr const char* kKpageflagsPath = "/proc/kpageflags";
constexpr const char* kKpagecountPath = "/proc/kpagecount";

// Whether the pagemap gives this program frame numbers (it holds CAP_SYS_ADMIN).
bool MayReadFrameNumbers();

// Why this program cannot read the page frames behind processes' pages (the kernel's flags
// and map counts of them), or ACCESS_PROBLEM_NONE when it can.
PROCESS_ACCESS_PROBLEM ExplainFramesRefusal();
