#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

extern char** environ;

namespace {

// A file without a name for what the program writes: runs side by side never share one, and
// nothing is left behind.
struct OwnFile {
    int fd = memfd_create("memscape-test-output", MFD_CLOEXEC);

    ~OwnFile() {
        if (fd >= 0)
            close(fd);
    }

    std::string Read() const {
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t got = pread(fd, buffer, sizeof buffer, at);
            if (got <= 0)
                return text;
            text.append(buffer, static_cast<std::size_t>(got));
            at += got;
        }
    }
};

// Starts memscape with the arguments and the environment, its standard output on outFd (or
// opened from outPath when one is given) and its standard error on errFd; waits for it and
// returns its exit status, or 128 + the number of the signal that ended it; -1 when it could
// not be started.
int Run(const std::vector<std::string>& arguments, std::vector<std::string> environment, int outFd,
        const std::string& outPath, int errFd) {
    std::vector<std::string> words = {MEMSCAPE_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (std::string& variable : environment)
        env.push_back(variable.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outPath.empty())
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0) {
        int waited = 0;
        waitpid(pid, &waited, 0);
        status = WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

} // namespace

ProgramRun RunMemscape(const std::vector<std::string>& arguments, const std::string& outPath) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM")
            environment.push_back(variable);
    }
    ProgramRun run;
    const OwnFile out;
    const OwnFile err;
    if (out.fd < 0 || err.fd < 0)
        return run;
    const int status = Run(arguments, std::move(environment), out.fd, outPath, err.fd);
    run.status = status > 127 ? -1 : status;
    run.out = out.Read();
    run.err = err.Read();
    return run;
}

ProgramOutcome RunProgram(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment) {
    ProgramOutcome run;
    const OwnFile said;
    if (said.fd < 0)
        return run;
    run.status = Run(arguments, environment, said.fd, "", said.fd);
    run.out = said.Read();
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
