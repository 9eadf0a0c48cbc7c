#include "platform/process/linux_children.h"

#include "platform/process/process_api.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Errors of exec that say this path does not lead to a program that can run, so that the
// next folder of PATH may still hold one.
bool NextFolderMayHoldIt(int error) {
    switch (error) {
    case EACCES:
    case ENOENT:
    case ENOTDIR:
    case ESTALE:
    case ENODEV:
    case ETIMEDOUT:
    case ELOOP:
    case ENAMETOOLONG:
        return true;
    default:
        return false;
    }
}

// Whether a file (not a folder) lies at path, as far as this user can see.
bool Holds(const std::string& path) {
    struct stat entry {};
    return ::stat(path.c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode);
}

} // namespace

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
    const auto spawn = [&](const std::string& path) {
        pid_t pid = 0;
        const int error =
            ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, arguments.data(), environ);
        if (error == 0) {
            *processId = static_cast<DWORD>(pid);
        }
        return error;
    };
    const std::string& name = argv.front();
    if (name.find('/') != std::string::npos) {
        return spawn(name);
    }
    // Looked up as a shell does: each folder of PATH in turn (an empty entry is the current
    // folder), and a folder's error is the answer only when that folder holds the name but
    // cannot run it. When none holds it, it is not found, whatever the folders said: one
    // that this user may not search says "permission denied" of every name.
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/bin:/usr/bin";
    int answer = ENOENT;
    for (std::size_t begin = 0;;) {
        const std::size_t end = std::min(folders.find(':', begin), folders.size());
        const std::string folder = folders.substr(begin, end - begin);
        const std::string candidate = folder.empty() ? "./" + name : folder + "/" + name;
        const int error = spawn(candidate);
        if (error == 0 || !NextFolderMayHoldIt(error)) {
            return error;
        }
        if (answer == ENOENT && error != ENOENT && Holds(candidate)) {
            answer = error;
        }
        if (end == folders.size()) {
            return answer;
        }
        begin = end + 1;
    }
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
