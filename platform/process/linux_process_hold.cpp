#include "platform/process/linux_process_hold.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// How long the threads of a process may take to stop: one in an uninterruptible wait (on a
// disk, say) stops only when that ends.
constexpr auto kStopDeadline = std::chrono::seconds(2);
constexpr char kDone = 'd';

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Signals through the pidfd where there is one (a process that ended is never mistaken for
// another that took its id), else by the id.
int Signal(int pidfd, pid_t pid, int signal) {
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0)
        return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
    (void)pidfd;
#endif
    return ::kill(pid, signal);
}

// The state letter of a thread from its stat entry ("R", "S", "T", ...); 0 when unknown.
char ThreadState(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[512];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    // The name in parentheses may hold anything: the state follows the last ')'.
    const char* close = std::strrchr(text, ')');
    return close != nullptr && close[1] == ' ' ? close[2] : 0;
}

// Whether every thread of the process is stopped; -1 when it has ended.
int AllStopped(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = ::opendir(folder.c_str());
    if (tasks == nullptr)
        return -1;
    int stopped = 1;
    int seen = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        ++seen;
        const char state = ThreadState(folder + "/" + entry->d_name + "/stat");
        if (state != 'T' && state != 't')
            stopped = 0;
    }
    ::closedir(tasks);
    return seen == 0 ? -1 : stopped;
}

// The watcher, in the child after fork: only calls that are safe there.
[[noreturn]] void Watch(int pipe, int pidfd, pid_t pid) {
    // Its own session: a Ctrl-C or a hang-up of the terminal that ends this program does not
    // reach it.
    ::setsid();
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(pipe, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    if (c != kDone)
        Signal(pidfd, pid, SIGCONT);
    ::_exit(0);
}

} // namespace

int LinuxHoldProcess(DWORD processId, PROCESS_HOLD* hold) {
    *hold = {};
    const auto pid = static_cast<pid_t>(processId);
    if (pid <= 0)
        return ESRCH;
    if (pid == ::getpid())
        return EDEADLK;
    const int pidfd = OpenPidfd(pid);
    if (pidfd < 0 && errno == ESRCH)
        return ESRCH;
    auto fail = [&](int error) {
        if (pidfd >= 0)
            ::close(pidfd);
        return error;
    };
    if (Signal(pidfd, pid, 0) != 0)
        return fail(errno);
    const int already = AllStopped(pid);
    if (already < 0)
        return fail(ESRCH);
    if (already == 1) {
        // Stopped by someone else (a debugger, the shell): theirs to continue.
        hold->ProcessId = processId;
        hold->WasStopped = TRUE;
        return fail(0);
    }
    int line[2];
    if (::pipe2(line, O_CLOEXEC) != 0)
        return fail(errno);
    // The watcher comes first: from the stop on, whatever ends this program continues the
    // process.
    const pid_t watcher = ::fork();
    if (watcher < 0) {
        const int error = errno;
        ::close(line[0]);
        ::close(line[1]);
        return fail(error);
    }
    if (watcher == 0) {
        ::close(line[1]);
        Watch(line[0], pidfd, pid);
    }
    ::close(line[0]);
    hold->ProcessId = processId;
    hold->Watcher = watcher;
    hold->Pipe = line[1];
    hold->Pidfd = pidfd;
    if (Signal(pidfd, pid, SIGSTOP) != 0) {
        const int error = errno;
        LinuxReleaseProcess(hold);
        return error;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStopDeadline;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        const int stopped = AllStopped(pid);
        if (stopped == 1)
            return 0;
        if (stopped < 0 || std::chrono::steady_clock::now() > deadline) {
            LinuxReleaseProcess(hold);
            return stopped < 0 ? ESRCH : ETIMEDOUT;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

BOOL LinuxReleaseProcess(PROCESS_HOLD* hold) {
    if (hold->ProcessId == 0 || hold->WasStopped) {
        *hold = {};
        return TRUE;
    }
    const BOOL continued =
        Signal(hold->Pidfd, static_cast<pid_t>(hold->ProcessId), SIGCONT) == 0 ? TRUE : FALSE;
    if (hold->Pipe >= 0) {
        // Done: the watcher goes without a signal of its own. Where this side could not
        // continue the process, the line closes without the word and the watcher tries.
        if (continued) {
            const char done = kDone;
            while (::write(hold->Pipe, &done, 1) < 0 && errno == EINTR) {
            }
        }
        ::close(hold->Pipe);
    }
    if (hold->Watcher > 0) {
        while (::waitpid(hold->Watcher, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (hold->Pidfd >= 0)
        ::close(hold->Pidfd);
    *hold = {};
    return continued;
}
