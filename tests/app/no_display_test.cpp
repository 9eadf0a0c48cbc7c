// The program itself, started with an empty environment: no display to open a window on is
// said in one line with status 1, while what needs no window still works.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"

namespace {

constexpr const char* kNoDisplay = "memscape: no display to open a window on (is DISPLAY set?)\n";

TEST(NoDisplay, SaysSoAndExitsWithStatusOne) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
    };
    const Case cases[] = {
        {{}, {}},
        {{"--", "true"}, {}},
        // A display that names no server: the platform plugin cannot start.
        {{}, {"DISPLAY=:4711"}},
    };
    for (const Case& c : cases) {
        const ProgramOutcome run = RunProgram(c.arguments, c.environment);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_TRUE(run.out.ends_with(kNoDisplay)) << run.out;
    }
}

TEST(NoDisplay, WhatNeedsNoWindowStillWorks) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* begins;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: memscape"},
        {{"--version"}, 0, "memscape "},
        {{"--frob"}, 2, "memscape: unknown argument"},
    };
    for (const Case& c : cases) {
        const ProgramOutcome run = RunProgram(c.arguments, {});
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_EQ(run.out.rfind(c.begins, 0), 0u) << run.out;
    }
}

} // namespace
