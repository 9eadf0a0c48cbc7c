// Starting a program as a child and seeing its end, through the real process services.
#include "platform/process/process_services.h"
#include "tests/helpers/helper_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

ProcessServices& Os() {
    return LinuxProcessServices();
}

// The child's exit code once it has ended, within a limit that only a fault reaches.
DWORD WaitForEnd(DWORD pid) {
    DWORD code = STILL_ACTIVE;
    for (int i = 0; i < 3000 && code == STILL_ACTIVE; ++i) {
        if (!Os().GetChildExitCode(pid, &code)) {
            return 0xFFFFFFFF;
        }
        if (code == STILL_ACTIVE) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return code;
}

TEST(Children, StartAndEndWithTheirStatus) {
    struct Case {
        std::vector<std::string> argv;
        DWORD status;
    };
    const Case cases[] = {
        {{"true"}, 0},
        {{"sh", "-c", "exit 7"}, 7},
        {{"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL},
    };
    for (const Case& c : cases) {
        DWORD pid = 0;
        ASSERT_EQ(Os().SpawnChildProcess(c.argv, &pid), 0) << c.argv.back();
        EXPECT_NE(pid, 0u);
        EXPECT_EQ(WaitForEnd(pid), c.status) << c.argv.back();
        // Its end is collected once.
        DWORD again = 0;
        EXPECT_FALSE(Os().GetChildExitCode(pid, &again));
        EXPECT_FALSE(Os().TerminateChildProcess(pid));
    }
}

TEST(Children, ProgramsThatCannotRunAreRefusedAtOnce) {
    DWORD pid = 0;
    EXPECT_EQ(Os().SpawnChildProcess({"/nonexistent/memscape-no-such-program"}, &pid), ENOENT);
    EXPECT_EQ(Os().SpawnChildProcess({"/"}, &pid), EACCES);
    EXPECT_EQ(Os().SpawnChildProcess({}, &pid), EINVAL);
}

TEST(Children, ARunningChildCanBeTerminated) {
    DWORD pid = 0;
    ASSERT_EQ(Os().SpawnChildProcess({"sleep", "30"}, &pid), 0);
    DWORD code = 0;
    ASSERT_TRUE(Os().GetChildExitCode(pid, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(Os().TerminateChildProcess(pid));
    EXPECT_EQ(WaitForEnd(pid), 128u + SIGTERM);
}

TEST(Children, OnlyOwnChildrenAreWatchedOrEnded) {
    DWORD code = 0;
    EXPECT_FALSE(Os().GetChildExitCode(1, &code));
    EXPECT_FALSE(Os().TerminateChildProcess(1));
    EXPECT_FALSE(Os().GetChildExitCode(static_cast<DWORD>(::getpid()), &code));
}

} // namespace
