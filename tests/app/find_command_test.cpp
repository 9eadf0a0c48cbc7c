// The search of the command line, run as the program itself without any display: its lines
// for the helper's planted text and grep's exit codes.
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

extern char** environ;

namespace {

struct ProgramRun {
    int status = -1;
    std::vector<std::string> lines; // of standard output
    std::string err;
};

// A file without a name for what the program writes: runs side by side never share one.
class OutputFile {
public:
    OutputFile() : m_fd(::memfd_create("memscape-test-output", MFD_CLOEXEC)) {}
    ~OutputFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int Fd() const { return m_fd; }
    std::string Text() const {
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(m_fd, buffer, sizeof buffer, at);
            if (got <= 0)
                return text;
            text.append(buffer, static_cast<std::size_t>(got));
            at += got;
        }
    }

private:
    int m_fd;
};

// Runs the program with the arguments and an environment without any display.
ProgramRun RunProgram(const std::vector<std::string>& arguments) {
    const OutputFile out;
    const OutputFile err;
    std::vector<std::string> words = {MEMSCAPE_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name = std::string(*entry).substr(0, std::string(*entry).find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM")
            env.push_back(*entry);
    }
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.Fd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.Fd(), STDERR_FILENO);
    ProgramRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::istringstream lines(out.Text());
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(line);
    run.err = err.Text();
    return run;
}

TEST(FindCommand, PrintsOneLinePerHitAndExitsLikeGrep) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {"--search-region", "2"}))
        << helper.Error();
    const std::string pid = std::to_string(helper.Pid());
    const std::string window = "0x200000000";

    ProgramRun run = RunProgram({"--pid", pid, "--find", HELPER_SEARCH_TEXT, "--window", window});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), HELPER_SEARCH_HITS + 1);
    EXPECT_EQ(run.lines[0], "0x0000000200000000\tPrivate\t"
                            "4d 65 6d 73 63 61 70 65 2d 68 69 74 a9 b0 b7 be");
    char straddle[24];
    std::snprintf(straddle, sizeof straddle, "0x%016llx\t", HELPER_SEARCH_STRADDLE);
    EXPECT_EQ(run.lines.back().rfind(straddle, 0), 0u) << run.lines.back();

    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* says; // on standard error; "" for nothing
    };
    const Case cases[] = {
        {{"--find-hex", "4d 65 ?? ?? 63 61 70 65 2d", "--window", window}, 0, ""},
        {{"--find", "Memscape-miss", "--window", window}, 1, ""},
        {{"--find-int", "0x7a7a7a7a7a7a7a7a", "--width", "64", "--window", window}, 1, ""},
        {{"--find-hex", "4d 6"}, 2, "odd number of digits"},
        {{"--find-int", "4294967296"}, 2, "does not fit in 32 bits"},
        {{"--find", ""}, 2, "empty"},
        {{"--find", "a", "--find-hex", "61"}, 2, "give one of"},
        {{"--find-int", "1", "--width", "16"}, 2, "the width is 32 or 64"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--pid", pid};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        run = RunProgram(arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments[1];
        if (*c.says != '\0') {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
        if (c.status != 0) {
            EXPECT_TRUE(run.lines.empty());
        }
    }
    EXPECT_EQ(RunProgram({"--find", "x"}).status, 2);
    helper.Kill();
    run = RunProgram({"--pid", pid, "--find", "x"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("no process has the id"), std::string::npos) << run.err;
}

} // namespace
