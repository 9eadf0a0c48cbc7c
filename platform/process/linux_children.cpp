#include "platform/process/linux_children.h"

#include "platform/process/process_api.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int SpawnChild(const std::vector<std::string>& argv, DWORD* processId) {
    if (argv.empty() || argv.front().empty() || processId == nullptr) {
        return EINVAL;
    }
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    // The C library's spawn returns only once the program runs, and gives the exec's error
    // itself, so a name that cannot be run is reported here.
    pid_t pid = 0;
    const int error =
        ::posix_spawnp(&pid, arguments.front(), nullptr, nullptr, arguments.data(), environ);
    if (error != 0) {
        return error;
    }
    *processId = static_cast<DWORD>(pid);
    return 0;
}

BOOL ChildExitCode(DWORD processId, DWORD* exitCode) {
    if (processId == 0 || exitCode == nullptr) {
        return FALSE;
    }
    int status = 0;
    pid_t ended = 0;
    do {
        ended = ::waitpid(static_cast<pid_t>(processId), &status, WNOHANG);
    } while (ended < 0 && errno == EINTR);
    if (ended < 0) {
        return FALSE;
    }
    if (ended == 0) {
        *exitCode = STILL_ACTIVE;
    } else if (WIFSIGNALED(status)) {
        *exitCode = 128 + static_cast<DWORD>(WTERMSIG(status));
    } else {
        *exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    }
    return TRUE;
}

BOOL TerminateChild(DWORD processId) {
    // Only a child that has not ended yet: its id cannot have been given to another process.
    siginfo_t info{};
    if (processId == 0 ||
        ::waitid(P_PID, static_cast<id_t>(processId), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != 0) {
        return FALSE;
    }
    return ::kill(static_cast<pid_t>(processId), SIGTERM) == 0 ? TRUE : FALSE;
}
