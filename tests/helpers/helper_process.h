// Starts one of the test helper programs as a child process and ends it again.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

enum class HelperBits { k64, k32 };

// The built helper program of that width.
const char* HelperProgram(HelperBits bits);

class HelperProcess {
public:
    HelperProcess() = default;
    // Ends the helper if it still runs.
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Starts the program and waits until it says "ready" (a few seconds at most). On failure
    // Error() says why and no child is left.
    bool Start(const std::string& program, const std::vector<std::string>& arguments = {});
    bool Start(HelperBits bits) { return Start(HelperProgram(bits)); }

    // Sends the command as one line on the helper's standard input and waits (a few seconds
    // at most) until it answers with the line answer; false, with Error() saying why, if not.
    bool Tell(const std::string& command, const std::string& answer);

    // The child's process id, 0 when none is running.
    pid_t Pid() const { return m_pid; }
    const std::string& Error() const { return m_error; }

    // Kills the helper and waits until it has died. With reap false it stays a zombie (its
    // /proc entry remains while its memory is gone) until Stop() or destruction.
    void Kill(bool reap = true);

    // Sends the signal and waits (a few seconds at most) until the helper says reply.
    bool Signal(int signal, const std::string& reply);

    // Closes its standard input, kills it and reaps it.
    void Stop();

private:
    bool Fail(const std::string& why);
    // Reads what the helper says until it has said the line; false on a time-out or its end.
    bool WaitForLine(const std::string& line, int timeoutMs);

    pid_t m_pid = 0;
    bool m_dead = false; // killed and waited for, not yet reaped
    int m_toChild = -1;
    int m_fromChild = -1;
    std::string m_error;
};
