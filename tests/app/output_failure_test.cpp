// Output that cannot be written: every command that prints, with its standard output on
// /dev/full (every write fails with ENOSPC, as on a full disk), ends with 2 and says why.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"
#include "tests/helpers/helper_process.h"

namespace {

// Runs each command line twice, first with its output readable and then on the full device, so
// that a status of 2 in the second run can be put down to the output alone. A helper process and a
// snapshot of it, taken before the table, give the commands something to work on.
TEST(OutputFailure, EveryCommandThatPrintsEndsWithTwoAndTheCause) {
    // Opened only to learn whether the device can be used; RunMemscape is given its path, not this
    // descriptor.
    const int full = open("/dev/full", O_WRONLY | O_NOCTTY);
    if (full < 0)
        GTEST_SKIP() << "this machine has no /dev/full to write to";
    close(full);
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
    const std::string pid = std::to_string(helper.Pid());
    char folder[] = "/tmp/memscape-output-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string before = std::string(folder) + "/before.snap";
    ASSERT_EQ(RunMemscape({"--pid", pid, "--snapshot", before}).status, 0);

    struct Case {
        std::vector<std::string> arguments;
        int status; // with standard output on a file
    };
    // --why ends with 1 even when its output is written, and must still end with 2 when it is not.
    const Case cases[] = {
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{"--why", pid}, 1},
        {{"--pid", pid, "--regions"}, 0},
        {{"--pid", pid, "--regions", "--format", "json"}, 0},
        {{"--pid", pid, "--regions", "--format", "csv"}, 0},
        {{"--pid", pid, "--find-hex", "4d 5a 90 00"}, 0},
        {{"--pid", pid, "--snapshot", std::string(folder) + "/again.snap"}, 0},
        {{"--compare", before, "--pid", pid}, 0},
        {{"--compare", before, before}, 0},
    };
    for (const Case& c : cases) {
        const std::string what = c.arguments[0] + " " + c.arguments.back();
        EXPECT_EQ(RunMemscape(c.arguments).status, c.status) << what;
        const ProgramRun run = RunMemscape(c.arguments, "/dev/full");
        EXPECT_EQ(run.status, 2) << what;
        // The end of the message is the system's text for ENOSPC.
        EXPECT_NE(
            run.err.find("memscape: the output could not be written: No space left on device"),
            std::string::npos)
            << what << ": " << run.err;
    }
    // Reached even when a case fails, since the loop uses EXPECT and not ASSERT.
    std::filesystem::remove_all(folder);
}

} // namespace
