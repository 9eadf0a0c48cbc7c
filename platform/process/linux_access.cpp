#include "platform/process/linux_access.h"

#include "platform/process/linux_proc.h"
#include "platform/process/linux_remote_read.h"
#include "platform/process/linux_userfault_ranges.h"

#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCapSysPtrace = 19;
constexpr int kCapSysAdmin = 21;
// A parent chain longer than this is not followed (pid_max is far below it in practice).
constexpr int kMaxAncestors = 4096;

// The value of a "Name:\tvalue" line, or nothing.
std::optional<std::string_view> Field(std::string_view text, std::string_view name) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(at, end - at);
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':') {
            std::string_view value = line.substr(name.size() + 1);
            while (!value.empty() && (value.front() == '\t' || value.front() == ' ')) {
                value.remove_prefix(1);
            }
            return value;
        }
        at = end + 1;
    }
    return std::nullopt;
}

// Reads whitespace-separated decimal numbers into values; false when fewer are there.
template <std::size_t N> bool Numbers(std::string_view text, std::array<long, N>& values) {
    for (long& value : values) {
        while (!text.empty() && (text.front() == '\t' || text.front() == ' ')) {
            text.remove_prefix(1);
        }
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc()) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
    return true;
}

std::optional<ProcStatus> StatusOf(pid_t pid) {
    const UniqueFd folder = OpenProcFolder(static_cast<unsigned>(pid));
    std::string text;
    if (!folder.Valid() || !ReadWholeEntry(folder.Get(), "status", text)) {
        return std::nullopt;
    }
    ProcStatus status = ParseProcStatus(text);
    if (!status.valid) {
        return std::nullopt;
    }
    return status;
}

// Whether this process's effective capabilities hold the capability of that number.
bool HoldsCapability(int capability) {
    const UniqueFd self = OpenProcEntry(static_cast<unsigned>(::getpid()), "status");
    std::string text;
    if (!self.Valid() || !ReadWholeFile(self.Get(), text)) {
        return false;
    }
    const std::optional<std::string_view> value = Field(text, "CapEff");
    unsigned long long mask = 0;
    if (!value ||
        std::from_chars(value->data(), value->data() + value->size(), mask, 16).ec != std::errc()) {
        return false;
    }
    return (mask >> capability) & 1;
}

// CAP_SYS_PTRACE lets this process read any process's memory past the owner and Yama checks.
bool HoldsCapSysPtrace() {
    return HoldsCapability(kCapSysPtrace);
}

std::string GroupName(DWORD gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(static_cast<gid_t>(gid), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->gr_name == nullptr) {
        return std::string();
    }
    return found->gr_name;
}

// kernel.yama.ptrace_scope, or -1 where the kernel has no Yama.
long YamaScope() {
    std::string text;
    const UniqueFd file(::open("/proc/sys/kernel/yama/ptrace_scope", O_RDONLY | O_CLOEXEC));
    if (!file.Valid() || !ReadWholeFile(file.Get(), text)) {
        return -1;
    }
    long scope = -1;
    std::from_chars(text.data(), text.data() + text.size(), scope);
    return scope;
}

// Whether pid descends from this process, which Yama's scope 1 lets it read.
bool DescendsFromThisProcess(pid_t pid) {
    const pid_t self = ::getpid();
    long at = pid;
    for (int step = 0; step < kMaxAncestors && at > 1; ++step) {
        const std::optional<ProcStatus> status = StatusOf(static_cast<pid_t>(at));
        if (!status) {
            return false;
        }
        at = status->parent;
        if (at == self) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string UserName(DWORD uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_name == nullptr) {
        return std::string();
    }
    return found->pw_name;
}

ProcStatus ParseProcStatus(std::string_view text) {
    ProcStatus status;
    const std::optional<std::string_view> state = Field(text, "State");
    std::array<long, 4> uids{};
    const std::optional<std::string_view> uidLine = Field(text, "Uid");
    if (!state || state->empty() || !uidLine || !Numbers(*uidLine, uids)) {
        return status;
    }
    status.state = state->front();
    status.uids = uids;
    std::array<long, 4> gids{};
    if (const std::optional<std::string_view> gidLine = Field(text, "Gid");
        gidLine && Numbers(*gidLine, gids)) {
        status.gids = gids;
    }
    if (const std::optional<std::string_view> kthread = Field(text, "Kthread")) {
        status.kernelThread = kthread->starts_with('1');
    }
    status.hasMemory = Field(text, "VmSize").has_value();
    std::array<long, 1> parent{};
    if (const std::optional<std::string_view> ppid = Field(text, "PPid");
        ppid && Numbers(*ppid, parent)) {
        status.parent = parent[0];
    }
    status.valid = true;
    return status;
}

PROCESS_ACCESS_PROBLEM ClassifyRefusal(const ProcStatus& target, long entryOwner, bool readable,
                                       const ReaderFacts& reader) {
    if (!target.valid || target.state == 'Z' || target.state == 'X') {
        return AccessProblemOf(ACCESS_PROBLEM_EXITED);
    }
    // Without the Kthread line, a living process without an address space is a kernel thread.
    if (target.kernelThread.value_or(!target.hasMemory)) {
        return AccessProblemOf(ACCESS_PROBLEM_KERNEL_THREAD);
    }
    if (readable) {
        return AccessProblemOf(ACCESS_PROBLEM_NONE);
    }
    PROCESS_ACCESS_PROBLEM problem;
    problem.YamaScope = static_cast<LONG>(reader.yamaScope);
    if (!reader.privileged) {
        // The kernel's rule for another process's memory: this user must be its real,
        // effective and saved user alike, and this user's real group its three groups.
        for (const long uid : {target.uids[0], target.uids[1], target.uids[2]}) {
            if (uid != reader.uid) {
                problem.Cause = ACCESS_PROBLEM_OTHER_USER;
                problem.OwnerUid = static_cast<DWORD>(uid);
                problem.OwnerName = UserName(problem.OwnerUid);
                return problem;
            }
        }
        for (std::size_t i = 0; target.gids && i < 3; ++i) {
            const long gid = (*target.gids)[i];
            if (gid != reader.gid) {
                problem.Cause = ACCESS_PROBLEM_OTHER_GROUP;
                problem.OwnerGid = static_cast<DWORD>(gid);
                problem.GroupName = GroupName(problem.OwnerGid);
                problem.ReaderGid = static_cast<DWORD>(reader.gid);
                return problem;
            }
        }
        // The kernel gives the files in the /proc entry of an undumpable process to root.
        if (entryOwner == 0 && target.uids[1] != 0) {
            problem.Cause = ACCESS_PROBLEM_NOT_DUMPABLE;
            return problem;
        }
    }
    const long scope = reader.yamaScope;
    if (scope >= 3 || (scope == 2 && !reader.privileged) ||
        (scope == 1 && !reader.privileged && !(reader.descends && reader.descends()))) {
        problem.Cause = ACCESS_PROBLEM_YAMA;
        return problem;
    }
    problem.Cause = ACCESS_PROBLEM_UNKNOWN;
    return problem;
}

PROCESS_ACCESS_PROBLEM ExplainProcessRefusal(pid_t pid) {
    const UniqueFd folder = OpenProcFolder(static_cast<unsigned>(pid));
    std::string text;
    if (pid <= 0 || !folder.Valid() || !ReadWholeEntry(folder.Get(), "status", text)) {
        return AccessProblemOf(ACCESS_PROBLEM_EXITED);
    }
    const ProcStatus status = ParseProcStatus(text);
    // Only a living process with memory is tried, and only then are the reasons looked up.
    const bool living = status.valid && status.state != 'Z' && status.state != 'X' &&
                        !status.kernelThread.value_or(!status.hasMemory);
    const bool readable = living && RemoteMemoryReadable(pid);
    struct stat entry {};
    const long entryOwner = living && !readable && ::fstatat(folder.Get(), "status", &entry, 0) == 0
                                ? static_cast<long>(entry.st_uid)
                                : -1;
    ReaderFacts reader;
    if (living && !readable) {
        reader.uid = static_cast<long>(::getuid());
        reader.gid = static_cast<long>(::getgid());
        reader.privileged = HoldsCapSysPtrace();
        reader.yamaScope = YamaScope();
        reader.descends = [pid] { return DescendsFromThisProcess(pid); };
    }
    return ClassifyRefusal(status, entryOwner, readable, reader);
}

PROCESS_ACCESS_PROBLEM ExplainPageRefusal(const RemoteTarget& target, const MapsRegion* mapping,
                                          std::uint64_t address) {
    if (mapping == nullptr || address < mapping->start || address >= mapping->end) {
        return AccessProblemOf(ACCESS_PROBLEM_PAGE_UNMAPPED);
    }
    PROCESS_ACCESS_PROBLEM problem;
    mapping->AccessText(problem.Access);
    problem.Mapping = mapping->path;
    if (!mapping->read) {
        problem.Cause = ACCESS_PROBLEM_PAGE_NO_ACCESS;
        return problem;
    }
    // Reads leave alone an absent page whose faults the process's handler serves: they
    // would wait for it. Such a page is not tried again here.
    char byte = 0;
    if (UserfaultHeldPage(target.pid, address)) {
        problem.Cause = ACCESS_PROBLEM_PAGE_HELD;
    } else {
        const RemoteReadEnd end = ReadRemoteRun(target, address, &byte, 1, address + 1).end;
        problem.Cause = end == RemoteReadEnd::Done || end == RemoteReadEnd::Zeros
                            ? ACCESS_PROBLEM_NONE
                            : ACCESS_PROBLEM_PAGE_KERNEL;
    }
    return problem;
}

bool MayReadFrameNumbers() {
    // The pagemap gives frame numbers only to a reader with CAP_SYS_ADMIN (in the machine's
    // first user namespace, which this cannot tell from another: a read that finds them all
    // 0 says so later).
    return HoldsCapability(kCapSysAdmin);
}

PROCESS_ACCESS_PROBLEM ExplainFramesRefusal() {
    if (!MayReadFrameNumbers()) {
        return AccessProblemOf(ACCESS_PROBLEM_FRAMES_HIDDEN);
    }
    for (const char* path : {kKpageflagsPath, kKpagecountPath}) {
        const UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!file.Valid()) {
            PROCESS_ACCESS_PROBLEM problem = AccessProblemOf(ACCESS_PROBLEM_FRAMES_UNREADABLE);
            problem.Mapping = path;
            return problem;
        }
    }
    return PROCESS_ACCESS_PROBLEM();
}
