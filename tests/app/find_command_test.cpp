// The search of the command line, run as the program itself without any display: its lines
// for the helper's planted text and grep's exit codes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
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

std::string ReadAll(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the program with the arguments and an environment without any display.
ProgramRun RunProgram(const std::vector<std::string>& arguments) {
    const std::string out = testing::TempDir() + "find_out.txt";
    const std::string err = testing::TempDir() + "find_err.txt";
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
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProgramRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::istringstream lines(ReadAll(out));
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(line);
    run.err = ReadAll(err);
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
    // Nothing is mapped before the first hit.
    EXPECT_EQ(run.lines[0], "0x0000000200000000\tPrivate\t"
                            "?? ?? ?? ?? 4d 65 6d 73 63 61 70 65 2d 68 69 74");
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
