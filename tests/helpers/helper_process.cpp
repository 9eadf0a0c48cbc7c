/*
 * Runs a helper program as a child with its standard input and output on two pipes, and talks to
 * it in lines of text. Start has to succeed before commands or signals can get an answer, and each
 * exchange ends by reading the output up to the expected line. The process id, the dead flag and
 * the two pipe ends are the shared state; Stop returns them to their initial values, so one object
 * can start helpers in turn.
 */
#include "tests/helpers/helper_process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kReadyTimeoutMs = 10000;

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

const char* HelperProgram(HelperBits bits) {
    return bits == HelperBits::k64 ? MEMSCAPE_HELPER64 : MEMSCAPE_HELPER32;
}

HelperProcess::~HelperProcess() {
    Stop();
}

bool HelperProcess::Fail(const std::string& why) {
    m_error = why;
    Stop();
    return false;
}

bool HelperProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
    Stop();
    m_error.clear();

    int input[2];
    int output[2];
    // Close-on-exec keeps the original descriptors out of the child, which gets only the
    // duplicates on 0 and 1. With a copy of its own input's write end it would never see that
    // input close.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        return Fail(std::string("pipe: ") + std::strerror(errno));
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return Fail(std::string("pipe: ") + std::strerror(errno));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    // Stored before the result is checked, so that Fail closes them through Stop when the spawn
    // failed.
    m_toChild = input[1];
    m_fromChild = output[0];
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) {
        return Fail("cannot start " + program + ": " + std::strerror(spawned));
    }
    m_pid = pid;

    if (!WaitForLine("ready", kReadyTimeoutMs)) {
        return Fail(program + " did not get ready");
    }
    return true;
}

bool HelperProcess::WaitForLine(const std::string& line, int timeoutMs) {
    std::string said;
    while (said.find(line + "\n") == std::string::npos) {
        // The time limit applies to each poll and starts anew with every byte, so it bounds the
        // helper's silence, not the whole wait.
        pollfd wait{m_fromChild, POLLIN, 0};
        const int ready = ::poll(&wait, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        // One byte at a time: what follows the line is the next answer's.
        char byte;
        const ssize_t got = ::read(m_fromChild, &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        said += byte;
    }
    return true;
}

bool HelperProcess::Tell(const std::string& command, const std::string& answer) {
    const std::string line = command + "\n";
    if (m_toChild < 0 ||
        ::write(m_toChild, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        m_error = "cannot send " + command;
        return false;
    }
    if (!WaitForLine(answer, kReadyTimeoutMs)) {
        m_error = "did not answer " + command + " with " + answer;
        return false;
    }
    return true;
}

bool HelperProcess::Signal(int signal, const std::string& reply) {
    // kill() also succeeds on a zombie, hence the check of m_dead; a process id of 0 would signal
    // the caller's own group.
    return m_pid > 0 && !m_dead && ::kill(m_pid, signal) == 0 &&
           WaitForLine(reply, kReadyTimeoutMs);
}

void HelperProcess::Kill(bool reap) {
    if (m_pid <= 0) {
        return;
    }
    if (!m_dead) {
        ::kill(m_pid, SIGKILL);
        siginfo_t info{};
        // WNOWAIT waits for the death but leaves the zombie in place, so the id stays taken until
        // waitpid below collects it.
        while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {
        }
        m_dead = true;
    }
    // After Kill(false), a later Kill(true) skips the signal and only reaps.
    if (reap) {
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = 0;
        m_dead = false;
    }
}

void HelperProcess::Stop() {
    CloseFd(m_toChild);
    Kill(true);
    CloseFd(m_fromChild);
}
