// memscape --why PID: the tree label's reason at length, on the terminal, with no window.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line_run.h"
#include "platform/process/fake_process_services.h"

namespace {

// Runs the command line against a fake holding one readable process and two with a set problem,
// and compares exit status and output. The status is 0 when there is a problem to explain, 1 when
// the process can be read, and 2 when the id is unknown or malformed.
TEST(WhyCommand, PrintsTheCauseTheReasonAndWhatWouldHelp) {
    FakeProcessServices fake;
    fake.Add(10).modules = {{0x400000, "/bin/ten"}};
    PROCESS_ACCESS_PROBLEM yama;
    yama.Cause = ACCESS_PROBLEM_YAMA;
    yama.YamaScope = 1;
    fake.Add(11, {PROCESS_QUERY_INFORMATION}).problem = yama;
    PROCESS_ACCESS_PROBLEM exited;
    exited.Cause = ACCESS_PROBLEM_EXITED;
    fake.Add(12, {}).problem = exited;
    // Declared after the fake, so it is destroyed first and never outlives what it refers to.
    ScopedProcessServices installed(fake);

    struct Case {
        const char* pid;
        int status;
        const char* out;
    };
    // Only the Yama case has a help line; an exited process gets just its reason.
    const Case cases[] = {
        {"11", 0,
         "pid 11: Yama ptrace scope 1\n"
         "reason: Yama's ptrace scope is 1: only Memscape's own children can be read\n"
         "help: Start the program under Memscape (memscape -- PROGRAM), or run Memscape as "
         "root, or give it cap_sys_ptrace (see README)\n"},
        {"12", 0, "pid 12: exited\nreason: the process has exited\n"},
        {"10", 1, "pid 10: can be read\n"},
    };
    for (const Case& c : cases) {
        const CommandLineRun said = RunCommandLine({"--why", c.pid});
        // Stops the test before an empty status would be dereferenced below.
        ASSERT_TRUE(said.status.has_value()) << c.pid;
        EXPECT_EQ(*said.status, c.status) << c.pid;
        EXPECT_EQ(said.out, c.out);
        EXPECT_EQ(said.err, "");
    }
    // No process 13 was added to the fake. Only the start of the error text is compared, so more
    // may follow it.
    const CommandLineRun missing = RunCommandLine({"--why", "13"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err.rfind("memscape: no process has the id 13\n", 0), 0u) << missing.err;
    EXPECT_EQ(RunCommandLine({"--why", "0x"}).status, 2);
}

} // namespace
