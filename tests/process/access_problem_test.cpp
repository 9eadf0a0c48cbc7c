// Why a read is refused, on real processes: a zombie and a gone one, a kernel thread,
// another user's and an undumpable process (from a child that gives up root), and the pages
// of the helper that cannot be read. Yama's scopes are the fake's, since this machine's
// kernel may have no Yama or a scope that cannot be changed from a test.
#include "platform/process/linux_access.h"
#include "platform/process/linux_mapping_query.h"
#include "platform/process/process_services.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"
#include "tests/helpers/other_user.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Run as a user of the test's own (an id no account has): another user's process (the root
// helper), then an undumpable process of that same user.
TEST(ProcessAccessProblem, OfAnotherUsersAndOfAnUndumpableProcess) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as a user of its own";
    }
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
    const DWORD target = static_cast<DWORD>(helper.Pid());

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const std::optional<int> status = RunAsUser(UnusedUid(), [&] {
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
        Os().GetProcessAccessProblem(target, &other);
        Os().GetProcessAccessProblem(static_cast<DWORD>(secret), &undumpable);
        ::kill(secret, SIGKILL);
        const DWORD answer[3] = {other.Cause, other.OwnerUid, undumpable.Cause};
        (void)!::write(report[1], answer, sizeof answer);
        return other.OwnerName == "root" ? 0 : 1;
    });
    ::close(report[1]);
    DWORD answer[3] = {};
    const ssize_t got = ::read(report[0], answer, sizeof answer);
    ::close(report[0]);
    if (!status) {
        GTEST_SKIP() << "cannot change to an unprivileged user here";
    }
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof answer));
    EXPECT_EQ(answer[0], ACCESS_PROBLEM_OTHER_USER);
    EXPECT_EQ(answer[1], 0u);
    EXPECT_EQ(*status, 0) << "the owner's name is not root";
    EXPECT_EQ(answer[2], ACCESS_PROBLEM_NOT_DUMPABLE);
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

TEST_F(PageAccessProblem, TheKernelsOwnMappingIsRefused) {
    std::ifstream maps("/proc/" + std::to_string(helper.Pid()) + "/maps");
    std::string line;
    std::uint64_t vvar = 0;
    while (std::getline(maps, line)) {
        if (line.ends_with("[vvar]")) {
            vvar = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
        }
    }
    if (vvar == 0) {
        GTEST_SKIP() << "this kernel maps no [vvar]";
    }
    const PROCESS_ACCESS_PROBLEM problem = At(vvar);
    EXPECT_EQ(problem.Cause, ACCESS_PROBLEM_PAGE_KERNEL);
    EXPECT_EQ(problem.Mapping, "[vvar]");
    EXPECT_EQ(problem.Access[0], 'r');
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
