// Starting a program as a child and seeing its end, through the real process services.
#include "platform/process/process_services.h"
#include "tests/helpers/helper_process.h"
#include "tests/helpers/other_user.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Folders that a lookup on PATH meets, in a folder of the test's own: one that holds nothing,
// one that this user may not search (root may), a file where a folder should be, one that
// holds the name as a file that cannot be run, and one where it runs (and exits with 3).
class PathLookup : public testing::Test {
protected:
    static constexpr const char* kName = "memscape-lookup-probe";
    static constexpr DWORD kRan = 3;

    struct Case {
        const char* path; // folders of the test's folder, by name
        int error;        // or 0 when it ran
    };
    static constexpr Case kCases[] = {
        {"empty", ENOENT},
        {"file:empty", ENOENT},
        {"closed:empty", ENOENT},
        // The last folder's error is not the answer.
        {"empty:closed", ENOENT},
        {"empty:file", ENOENT},
        {"plain:empty", EACCES},
        {"empty:plain", EACCES},
        {"closed:plain", EACCES},
        {"plain:runs", 0},
        {"closed:runs", 0},
    };

    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/memscape-path-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // Other users come through it to the folders.
        ::chmod(m_root.c_str(), 0755);
        for (const char* folder : {"empty", "closed", "plain", "runs"})
            std::filesystem::create_directory(m_root / folder);
        std::ofstream(m_root / "file") << "not a folder\n";
        std::ofstream(m_root / "plain" / kName) << "#!/bin/sh\nexit 1\n";
        std::ofstream(m_root / "runs" / kName) << "#!/bin/sh\nexit " << kRan << "\n";
        ::chmod((m_root / "plain" / kName).c_str(), 0644);
        ::chmod((m_root / "runs" / kName).c_str(), 0755);
        ::chmod((m_root / "closed").c_str(), 0);
    }
    void TearDown() override {
        ::chmod((m_root / "closed").c_str(), 0755);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // What starting the name with PATH set to the case's folders gives: the error, or 0 once
    // the program has run and exited with kRan (-1 when it ran to another end).
    int Start(const Case& c) const {
        std::string path;
        for (std::string rest = c.path; !rest.empty();) {
            const std::size_t colon = std::min(rest.find(':'), rest.size());
            path += (path.empty() ? "" : ":") + (m_root / rest.substr(0, colon)).string();
            rest.erase(0, colon + 1);
        }
        const char* saved = std::getenv("PATH");
        const std::string kept = saved != nullptr ? saved : "";
        ::setenv("PATH", path.c_str(), 1);
        DWORD pid = 0;
        const int error = Os().SpawnChildProcess({kName}, &pid);
        if (saved != nullptr)
            ::setenv("PATH", kept.c_str(), 1);
        else
            ::unsetenv("PATH");
        if (error != 0)
            return error;
        return WaitForEnd(pid) == kRan ? 0 : -1;
    }

    std::filesystem::path m_root;
};

TEST_F(PathLookup, NotFoundUnlessAFolderHoldsTheName) {
    for (const Case& c : kCases)
        EXPECT_EQ(Start(c), c.error) << c.path;
}

// The same as a user who may not search "closed" even where this one (root) may.
TEST_F(PathLookup, AFolderThisUserMayNotSearchHoldsNothing) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const std::optional<int> status = RunAsUser(UnusedUid(), [&] {
        ::close(report[0]);
        std::vector<int> answers;
        for (const Case& c : kCases)
            answers.push_back(Start(c));
        const auto size = static_cast<ssize_t>(answers.size() * sizeof(int));
        return ::write(report[1], answers.data(), static_cast<std::size_t>(size)) == size ? 0 : 1;
    });
    ::close(report[1]);
    std::vector<int> answers(std::size(kCases), -2);
    const ssize_t got = ::read(report[0], answers.data(), answers.size() * sizeof(int));
    ::close(report[0]);
    if (!status)
        GTEST_SKIP() << "cannot change to an unprivileged user here";
    ASSERT_EQ(*status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(answers.size() * sizeof(int)));
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], kCases[i].error) << kCases[i].path;
}

TEST(Children, OnlyOwnChildrenAreWatchedOrEnded) {
    DWORD code = 0;
    EXPECT_FALSE(Os().GetChildExitCode(1, &code));
    EXPECT_FALSE(Os().TerminateChildProcess(1));
    EXPECT_FALSE(Os().GetChildExitCode(static_cast<DWORD>(::getpid()), &code));
}

} // namespace
