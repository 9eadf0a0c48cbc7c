// The program itself, started with an empty environment: no display to open a window on is
// said in one line with status 1, while what needs no window still works.
#include <gtest/gtest.h>

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The status starts at -1, a value no case expects, so a run whose pipe or spawn failed cannot
// pass for a real exit.
struct Outcome {
    int status = -1;
    std::string out; // standard output and standard error together
};

// The given environment is the whole environment of the child, nothing is inherited. Both vectors
// come by value because posix_spawn wants pointers to writable characters, which then point into
// these copies.
Outcome RunProgram(std::vector<std::string> arguments, std::vector<std::string> environment) {
    Outcome run;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // The program's path goes in before any pointer is taken, as an insertion moves the strings
    // and would leave earlier pointers dangling.
    arguments.insert(arguments.begin(), MEMSCAPE_PROGRAM);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (error == 0) {
        char buffer[4096];
        // Reading ends only when no write end is left open, which is why the parent has closed its
        // own above. Reading before waitpid also keeps a child with much output from blocking on a
        // full pipe.
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            run.out.append(buffer, static_cast<std::size_t>(got));
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A death by signal becomes 128 plus its number, so an abort (6) gives 134 and is not
        // taken for status 1.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::close(pipeEnds[0]);
    return run;
}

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
        const Outcome run = RunProgram(c.arguments, c.environment);
        EXPECT_EQ(run.status, 1) << run.out;
        // Only the end is compared, so lines that a library prints before the message do no harm.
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
        const Outcome run = RunProgram(c.arguments, {});
        EXPECT_EQ(run.status, c.status) << run.out;
        // rfind with position 0 tries the first place only, which makes it a test of how the
        // output begins.
        EXPECT_EQ(run.out.rfind(c.begins, 0), 0u) << run.out;
    }
}

} // namespace
