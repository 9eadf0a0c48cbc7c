// Every command explains a refused process as --why does, and writes nothing for it; a window
// that holds no mapping is refused, whichever it is.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/find_command.h"
#include "app/refusal_text.h"
#include "command_line_run.h"
#include "platform/process/fake_process_services.h"
#include "tests/helpers/helper_process.h"

namespace {

bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// A name of this test's own in the temporary folder, for a file that must not be written.
std::string OwnName(const char* what) {
    return testing::TempDir() + "refusal_" + std::to_string(::getpid()) + "_" + what;
}

PROCESS_ACCESS_PROBLEM Problem(DWORD cause) {
    PROCESS_ACCESS_PROBLEM problem = AccessProblemOf(cause);
    problem.OwnerUid = 0;
    problem.OwnerName = "root";
    problem.OwnerGid = 27;
    problem.GroupName = "sudo";
    problem.ReaderGid = 1000;
    return problem;
}

TEST(RefusalExplained, EveryCommandSaysWhatWhySays) {
    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    // Refused as the kernel refuses another user's or group's or an undumpable process, a
    // kernel thread and an exited one.
    const struct {
        DWORD pid;
        DWORD cause;
    } processes[] = {
        {70, ACCESS_PROBLEM_OTHER_USER},  {71, ACCESS_PROBLEM_NOT_DUMPABLE},
        {72, ACCESS_PROBLEM_OTHER_GROUP}, {73, ACCESS_PROBLEM_KERNEL_THREAD},
        {74, ACCESS_PROBLEM_EXITED},
    };
    for (const auto& p : processes)
        fake.Add(p.pid, {}).problem = Problem(p.cause);
    const std::string file = OwnName("written");
    const std::vector<std::vector<std::string>> commands = {
        {"--regions"},        {"--regions", "--format", "json"},
        {"--snapshot", file}, {"--save-map", file},
        {"--window", "0"},    {"--find", "needle"},
    };
    for (const auto& p : processes) {
        const std::string pid = std::to_string(p.pid);
        const std::string why = RunCommandLine({"--why", pid}).out;
        const std::string explanation = RefusalExplanation(Problem(p.cause));
        ASSERT_NE(why.find(RefusalReason(Problem(p.cause))), std::string::npos) << why;
        for (std::vector<std::string> command : commands) {
            command.insert(command.begin(), {"--pid", pid});
            SCOPED_TRACE(pid + " " + command[2]);
            const CommandLineRun run = RunCommandLine(command);
            ASSERT_TRUE(run.status.has_value());
            EXPECT_EQ(*run.status, 2);
            EXPECT_NE(run.err.find("process " + pid + " cannot be read: " + explanation + "\n"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(Exists(file));
        }
    }
}

TEST(RefusalExplained, TheGroupCaseSaysWhatHelps) {
    const PROCESS_ACCESS_PROBLEM problem = Problem(ACCESS_PROBLEM_OTHER_GROUP);
    EXPECT_EQ(RefusalLabel(problem), "in another group");
    EXPECT_EQ(RefusalExplanation(problem),
              "the process runs in another group (gid 27, sudo, not this user's gid 1000), and "
              "the kernel lets only a reader whose group is its real, effective and saved group "
              "alike read its memory. To read it, run Memscape as root, or give it "
              "cap_sys_ptrace (see README); or start the program without the change of group "
              "(not under sg or newgrp, nor from a setgid file)");
    // Nothing to explain for a process that can be read.
    EXPECT_EQ(RefusalExplanation(AccessProblemOf(ACCESS_PROBLEM_NONE)), "");
    EXPECT_EQ(AsSentence("process 7 cannot be read"), "Process 7 cannot be read.");
}

// A 64-bit process with nothing below 4 GB: window 0 is refused like any window that holds
// nothing; the map saved without a window is the lowest window that holds a mapping.
TEST(RefusalExplained, AWindowThatHoldsNothingIsRefused) {
    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    constexpr ULONGLONG kHigh = 0x7f0000000000ULL;
    FakeProcess& process = fake.Add(42);
    process.modules = {{kHigh + 0x10000, "/bin/high"}};
    process.regions = {{0, 0, 0, 0xFFFFF000u, MEM_FREE, PAGE_NOACCESS, 0}};
    process.windows[kHigh] = {
        {0, 0, 0, 0x10000, MEM_FREE, PAGE_NOACCESS, 0},
        {0x10000, 0x10000, PAGE_READONLY, 0x1000, MEM_COMMIT, PAGE_READONLY, MEM_IMAGE},
        {0x11000, 0, 0, 0xFFFEF000u, MEM_FREE, PAGE_NOACCESS, 0}};
    process.memory[kHigh + 0x10000] = std::vector<BYTE>(0x1000, 7);

    for (const char* window : {"0", "0x0", "0x100000000"}) {
        const CommandLineRun run = RunCommandLine({"--pid", "42", "--window", window});
        EXPECT_EQ(run.status, 2) << window;
        EXPECT_NE(run.err.find(std::string("process 42 has nothing mapped in the window at ") +
                               window + "; its windows are 0x7f0000000000\n"),
                  std::string::npos)
            << run.err;
    }
    const std::string map = OwnName("map.png");
    const CommandLineRun zero = RunCommandLine({"--pid", "42", "--window", "0", "--save-map", map});
    EXPECT_EQ(zero.status, 2);
    EXPECT_FALSE(Exists(map));
    const CommandLineRun saved = RunCommandLine({"--pid", "42", "--save-map", map});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_TRUE(Exists(map));
    ::unlink(map.c_str());
    const CommandLineRun shown = RunCommandLine({"--pid", "42", "--window", "0x7f0000000000"});
    EXPECT_FALSE(shown.status.has_value()) << shown.err;
    EXPECT_EQ(shown.options.window, kHigh);

    // A process that still opens with no mapping left (one that has exited, not yet reaped)
    // has no window at all: no map of gray is saved for it.
    fake.Add(43).problem = AccessProblemOf(ACCESS_PROBLEM_EXITED);
    const CommandLineRun none = RunCommandLine({"--pid", "43", "--save-map", map});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "memscape: process 43 cannot be read: the process has exited\n");
    EXPECT_FALSE(Exists(map));
}

// A real zombie, whoever runs the test: no map, no regions, no snapshot, and the reason.
TEST(RefusalExplained, AZombieIsRefusedByEveryCommand) {
    HelperProcess zombie;
    ASSERT_TRUE(zombie.Start(HelperBits::k64)) << zombie.Error();
    zombie.Kill(false);
    const std::string pid = std::to_string(zombie.Pid());
    const std::string file = OwnName("zombie");
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"--save-map", file},
                                               {"--snapshot", file},
                                               {"--regions"},
                                               {"--window", "0"},
                                               {"--find", "x"}}) {
        std::vector<std::string> arguments = {"--pid", pid};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const CommandLineRun run = RunCommandLine(arguments);
        SCOPED_TRACE(command[0]);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("process " + pid + " cannot be read: the process has exited\n"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(Exists(file));
    }
}

} // namespace
