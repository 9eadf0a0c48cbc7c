// The search of the command line, run as the program itself without any display: its lines
// for the helper's planted text and grep's exit codes.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

namespace {

// Runs the program with the arguments, its output as lines.
struct FindRun {
    int status = -1;
    std::vector<std::string> lines; // of standard output
    std::string err;
};

FindRun RunProgram(const std::vector<std::string>& arguments) {
    const ProgramRun run = RunMemscape(arguments);
    return {run.status, Lines(run.out), run.err};
}

TEST(FindCommand, PrintsOneLinePerHitAndExitsLikeGrep) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {"--search-region", "2"}))
        << helper.Error();
    const std::string pid = std::to_string(helper.Pid());
    const std::string window = "0x200000000";

    FindRun run = RunProgram({"--pid", pid, "--find", HELPER_SEARCH_TEXT, "--window", window});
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
        {{"--find-int", "1", "--width", "24"}, 2, "the width is 8, 16, 32 or 64"},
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
