// Why a read is refused: the kernel's rule from the facts /proc shows, and on real processes a
// zombie and a gone one, a kernel thread, another user's, another group's and an undumpable
// process (from a child that gives up root), and the pages of the helper that cannot be read.
// Yama's scopes are the fake's, since this machine's kernel may have no Yama or a scope that cannot
// be changed from a test.
#include "platform/process/linux_access.h"
#include "platform/process/linux_mapping_query.h"
#include "platform/process/process_services.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"
#include "tests/helpers/other_user.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

ProcessServices& Os() {
    return LinuxProcessServices();
}

DWORD CauseOf(DWORD pid) {
    PROCESS_ACCESS_PROBLEM problem;
    EXPECT_TRUE(Os().GetProcessAccessProblem(pid, &problem));
    return problem.Cause;
}

TEST(ProcStatus, ReadsTheLinesThatTellWhy) {
    struct Case {
        const char* text;
        bool valid;
        char state;
        std::optional<bool> kernelThread;
        bool hasMemory;
        long parent;
        long effectiveUid;
    };
    const Case cases[] = {
        {"Name:\tcat\nState:\tR (running)\nPPid:\t41\nUid:\t1000\t0\t1000\t1000\nVmSize:\t  1 kB\n"
         "Kthread:\t0\n",
         true, 'R', false, true, 41, 0},
        {"Name:\tkthreadd\nState:\tS (sleeping)\nPPid:\t0\nUid:\t0\t0\t0\t0\nKthread:\t1\n", true,
         'S', true, false, 0, 0},
        // Older kernels print no Kthread line.
        {"State:\tZ (zombie)\nPPid:\t7\nUid:\t5\t6\t7\t8\n", true, 'Z', std::nullopt, false, 7, 6},
        // Torn: the Uid line is cut short.
        {"State:\tS (sleeping)\nUid:\t5\t6\n", false, '?', std::nullopt, false, 0, 0},
        {"", false, '?', std::nullopt, false, 0, 0},
    };
    for (const Case& c : cases) {
        const ProcStatus status = ParseProcStatus(c.text);
        EXPECT_EQ(status.valid, c.valid) << c.text;
        if (!c.valid) {
            continue;
        }
        EXPECT_EQ(status.state, c.state) << c.text;
        EXPECT_EQ(status.kernelThread, c.kernelThread) << c.text;
        EXPECT_EQ(status.hasMemory, c.hasMemory) << c.text;
        EXPECT_EQ(status.parent, c.parent) << c.text;
        EXPECT_EQ(status.uids[1], c.effectiveUid) << c.text;
    }
}

// The kernel's rule from what /proc shows, whoever runs the test: user 1000 in group 1000 asks.
TEST(ClassifyRefusal, FollowsTheKernelsRuleInItsOrder) {
    constexpr const char* kLiving = "State:\tS (sleeping)\nPPid:\t1\nVmSize:\t  1 kB\n";
    struct Case {
        const char* what;
        std::string status;
        long entryOwner;
        bool readable;
        bool privileged;
        long yamaScope;
        bool descends;
        DWORD cause;
        DWORD ownerUid;
        DWORD ownerGid;
    };
    const std::string mine = std::string(kLiving) + "Uid:\t1000\t1000\t1000\t1000\n";
    const std::string ours = mine + "Gid:\t1000\t1000\t1000\t1000\n";
    const Case cases[] = {
        {"readable", ours, 1000, true, false, -1, false, ACCESS_PROBLEM_NONE, 0, 0},
        {"zombie", "State:\tZ (zombie)\nUid:\t0\t0\t0\t0\n", 0, false, false, -1, false,
         ACCESS_PROBLEM_EXITED, 0, 0},
        {"kernel thread", "State:\tI (idle)\nUid:\t0\t0\t0\t0\nKthread:\t1\n", 0, false, false, -1,
         false, ACCESS_PROBLEM_KERNEL_THREAD, 0, 0},
        {"another user, by its saved id",
         std::string(kLiving) + "Uid:\t1000\t1000\t0\t1000\nGid:\t1000\t1000\t1000\t1000\n", 1000,
         false, false, -1, false, ACCESS_PROBLEM_OTHER_USER, 0, 0},
        // Started under sg: all three groups are another.
        {"another group", mine + "Gid:\t27\t27\t27\t27\n", 1000, false, false, -1, false,
         ACCESS_PROBLEM_OTHER_GROUP, 0, 27},
        // From a setgid file: the real group is this user's, the effective one is not; such a
        // process is undumpable too, but the groups are compared first.
        {"setgid", mine + "Gid:\t1000\t5\t5\t5\n", 0, false, false, -1, false,
         ACCESS_PROBLEM_OTHER_GROUP, 0, 5},
        {"undumpable", ours, 0, false, false, -1, false, ACCESS_PROBLEM_NOT_DUMPABLE, 0, 0},
        // CAP_SYS_PTRACE passes the ids and dumpability; Yama's scope 2 still lets it.
        {"privileged, group differs", mine + "Gid:\t27\t27\t27\t27\n", 0, false, true, 2, false,
         ACCESS_PROBLEM_UNKNOWN, 0, 0},
        {"Yama 1, not a descendant", ours, 1000, false, false, 1, false, ACCESS_PROBLEM_YAMA, 0, 0},
        {"Yama 1, a descendant", ours, 1000, false, false, 1, true, ACCESS_PROBLEM_UNKNOWN, 0, 0},
        {"Yama 3, privileged", ours, 1000, false, true, 3, true, ACCESS_PROBLEM_YAMA, 0, 0},
        // No Gid line (a torn read): the groups are not held against it.
        {"no Gid line", mine, 1000, false, false, -1, false, ACCESS_PROBLEM_UNKNOWN, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReaderFacts reader;
        reader.uid = 1000;
        reader.gid = 1000;
        reader.privileged = c.privileged;
        reader.yamaScope = c.yamaScope;
        reader.descends = [&c] { return c.descends; };
        const PROCESS_ACCESS_PROBLEM problem =
            ClassifyRefusal(ParseProcStatus(c.status), c.entryOwner, c.readable, reader);
        EXPECT_EQ(problem.Cause, c.cause);
        EXPECT_EQ(problem.OwnerUid, c.ownerUid);
        EXPECT_EQ(problem.OwnerGid, c.ownerGid);
        if (c.cause == ACCESS_PROBLEM_OTHER_GROUP) {
            EXPECT_EQ(problem.ReaderGid, 1000u);
        }
    }
}

TEST(ProcessAccessProblem, OfLivingExitedAndGoneProcesses) {
    HelperProcess running;
    ASSERT_TRUE(running.Start(HelperBits::k64)) << running.Error();
    HelperProcess zombie;
    ASSERT_TRUE(zombie.Start(HelperBits::k64)) << zombie.Error();
    zombie.Kill(false);
    HelperProcess gone;
    ASSERT_TRUE(gone.Start(HelperBits::k64)) << gone.Error();
    const DWORD gonePid = static_cast<DWORD>(gone.Pid());
    gone.Kill(true);

    EXPECT_EQ(CauseOf(static_cast<DWORD>(running.Pid())), ACCESS_PROBLEM_NONE);
    EXPECT_EQ(CauseOf(static_cast<DWORD>(zombie.Pid())), ACCESS_PROBLEM_EXITED);
    EXPECT_EQ(CauseOf(gonePid), ACCESS_PROBLEM_EXITED);
    EXPECT_EQ(CauseOf(0), ACCESS_PROBLEM_EXITED);
    EXPECT_FALSE(Os().GetProcessAccessProblem(static_cast<DWORD>(running.Pid()), nullptr));
}

// A process whose status says it is a kernel thread, or 0 where none is visible (inside a
// process namespace of its own).
DWORD SomeKernelThread() {
    DIR* proc = ::opendir("/proc");
    DWORD found = 0;
    while (const dirent* entry = proc != nullptr ? ::readdir(proc) : nullptr) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream file("/proc/" + name + "/status");
        std::stringstream text;
        text << file.rdbuf();
        const ProcStatus status = ParseProcStatus(text.str());
        if (status.valid && status.kernelThread.value_or(!status.hasMemory) &&
            status.state != 'Z') {
            found = static_cast<DWORD>(std::stoul(name));
            break;
        }
    }
    if (proc != nullptr) {
        ::closedir(proc);
    }
    return found;
}

TEST(ProcessAccessProblem, OfAKernelThread) {
    const DWORD thread = SomeKernelThread();
    if (thread == 0) {
        GTEST_SKIP() << "no kernel thread is visible here";
    }
    EXPECT_EQ(CauseOf(thread), ACCESS_PROBLEM_KERNEL_THREAD);
}

// A process of the user with every group id another, as `sg` leaves it, until it is killed;
// 0 when it cannot be made.
pid_t StartInAnotherGroup(uid_t user, gid_t group) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return 0;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(user, user, user) != 0) {
            ::_exit(1);
        }
        // Changing its ids made it undumpable: it is a plain process of the user again.
        ::prctl(PR_SET_DUMPABLE, 1);
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = child > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (child > 0 && !started) {
        ::waitpid(child, nullptr, 0);
    }
    return started ? child : 0;
}

// Run as a user of the test's own (an id no account has): another user's process (the root
// helper), a process of that same user in another group, then an undumpable process of that
// user.
TEST(ProcessAccessProblem, OfAnotherUsersAnotherGroupsAndAnUndumpableProcess) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as a user of its own";
    }
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
    const DWORD target = static_cast<DWORD>(helper.Pid());
    const uid_t user = UnusedUid();
    const gid_t otherGroup = static_cast<gid_t>(user + 1);
    const pid_t grouped = StartInAnotherGroup(user, otherGroup);
    ASSERT_NE(grouped, 0) << "cannot start a process in another group";

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const std::optional<int> status = RunAsUser(user, [&] {
        ::close(report[0]);
        int ready[2];
        if (::pipe(ready) != 0) {
            return 1;
        }
        const pid_t secret = ::fork();
        if (secret == 0) {
            ::prctl(PR_SET_DUMPABLE, 0);
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            ::pause();
            ::_exit(0);
        }
        char byte = 0;
        (void)!::read(ready[0], &byte, 1);
        PROCESS_ACCESS_PROBLEM other;
        PROCESS_ACCESS_PROBLEM undumpable;
        PROCESS_ACCESS_PROBLEM group;
        Os().GetProcessAccessProblem(target, &other);
        Os().GetProcessAccessProblem(static_cast<DWORD>(secret), &undumpable);
        Os().GetProcessAccessProblem(static_cast<DWORD>(grouped), &group);
        ::kill(secret, SIGKILL);
        const DWORD answer[5] = {other.Cause, other.OwnerUid, undumpable.Cause, group.Cause,
                                 group.OwnerGid};
        (void)!::write(report[1], answer, sizeof answer);
        return other.OwnerName == "root" ? 0 : 1;
    });
    ::close(report[1]);
    DWORD answer[5] = {};
    const ssize_t got = ::read(report[0], answer, sizeof answer);
    ::close(report[0]);
    ::kill(grouped, SIGKILL);
    ::waitpid(grouped, nullptr, 0);
    if (!status) {
        GTEST_SKIP() << "cannot change to an unprivileged user here";
    }
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof answer));
    EXPECT_EQ(answer[0], ACCESS_PROBLEM_OTHER_USER);
    EXPECT_EQ(answer[1], 0u);
    EXPECT_EQ(*status, 0) << "the owner's name is not root";
    EXPECT_EQ(answer[2], ACCESS_PROBLEM_NOT_DUMPABLE);
    EXPECT_EQ(answer[3], ACCESS_PROBLEM_OTHER_GROUP);
    EXPECT_EQ(answer[4], otherGroup);
}

// The pages of the helper, through a handle that may query it.
class PageAccessProblem : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
        handle =
            Os().OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(helper.Pid()));
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        if (handle != nullptr) {
            Os().CloseHandle(handle);
        }
    }
    PROCESS_ACCESS_PROBLEM At(std::uint64_t address) {
        PROCESS_ACCESS_PROBLEM problem;
        EXPECT_TRUE(Os().SetAddressWindow(handle, address - address % HELPER_WINDOW_SIZE));
        EXPECT_TRUE(Os().GetPageAccessProblem(
            handle, reinterpret_cast<LPCVOID>(address % HELPER_WINDOW_SIZE), &problem));
        return problem;
    }

    HelperProcess helper;
    HANDLE handle = nullptr;
};

TEST_F(PageAccessProblem, TellsEachKindOfPageApart) {
    struct Case {
        unsigned region;
        DWORD cause;
        const char* access;
    };
    const Case cases[] = {
        {0, ACCESS_PROBLEM_NONE, "rw-p"},
        {1, ACCESS_PROBLEM_PAGE_NO_ACCESS, "---p"},
        {5, ACCESS_PROBLEM_PAGE_NO_ACCESS, "--xp"},
    };
    // Asked of the kernel about the one address, and found in the listed mappings as on a
    // kernel without that question: the same answers.
    for (const bool ask : {true, false}) {
        UseMappingQuery(ask);
        for (const Case& c : cases) {
            const PROCESS_ACCESS_PROBLEM problem = At(kHelperRegions[c.region].address);
            EXPECT_EQ(problem.Cause, c.cause) << c.region << " asked " << ask;
            EXPECT_STREQ(problem.Access, c.access) << c.region << " asked " << ask;
            EXPECT_EQ(problem.Mapping, "") << c.region << " asked " << ask;
        }
        // The gap below the first region.
        EXPECT_EQ(At(kHelperRegions[0].address - HELPER_PAGE_SIZE).Cause,
                  ACCESS_PROBLEM_PAGE_UNMAPPED)
            << "asked " << ask;
    }
    UseMappingQuery(true);
}

// The kernel maps pages of its own into every process ([vvar], [vvar_vclock], ...). Which of
// them another process may read differs between kernels, and even between processes of one
// kernel (a page the target has used may be readable), so each page is tried here first: the
// explanation follows what the kernel does, page by page.
TEST_F(PageAccessProblem, TheKernelsOwnPagesAreRefusedWhereTheKernelRefusesThem) {
    struct KernelPage {
        std::uint64_t address;
        std::string mapping;
        bool readable;
    };
    std::vector<KernelPage> pages;
    std::ifstream maps("/proc/" + std::to_string(helper.Pid()) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, access, offset, device, inode, name;
        fields >> range >> access >> offset >> device >> inode >> name;
        // [vsyscall] lies above user space, where no window reaches.
        if (name.empty() || name[0] != '[' || access[0] != 'r' || name == "[heap]" ||
            name == "[stack]" || name.starts_with("[anon:") || name == "[vsyscall]") {
            continue;
        }
        const std::uint64_t begin = std::stoull(range, nullptr, 16);
        const std::uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        for (std::uint64_t page = begin; page < end; page += HELPER_PAGE_SIZE) {
            char byte = 0;
            iovec local{&byte, 1};
            iovec remote{reinterpret_cast<void*>(page), 1};
            const bool readable = ::process_vm_readv(helper.Pid(), &local, 1, &remote, 1, 0) == 1;
            pages.push_back({page, name, readable});
        }
    }
    bool refused = false;
    for (const KernelPage& page : pages) {
        SCOPED_TRACE(testing::Message() << page.mapping << " at 0x" << std::hex << page.address);
        const PROCESS_ACCESS_PROBLEM problem = At(page.address);
        EXPECT_EQ(problem.Cause, page.readable ? ACCESS_PROBLEM_NONE : ACCESS_PROBLEM_PAGE_KERNEL);
        EXPECT_EQ(problem.Mapping, page.mapping);
        EXPECT_EQ(problem.Access[0], 'r');
        refused = refused || !page.readable;
    }
    if (!refused) {
        GTEST_SKIP() << "this kernel lets this process read every page of its mappings of its "
                        "own ("
                     << pages.size() << " pages): none is refused to try";
    }
}

TEST_F(PageAccessProblem, NeedsTheQueryRight) {
    PROCESS_ACCESS_PROBLEM problem;
    HANDLE reader = Os().OpenProcess(PROCESS_VM_READ, FALSE, static_cast<DWORD>(helper.Pid()));
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(Os().GetPageAccessProblem(reader, nullptr, &problem));
    Os().CloseHandle(reader);
    EXPECT_FALSE(Os().GetPageAccessProblem(handle, nullptr, nullptr));
}

} // namespace
