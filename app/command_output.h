// The standard output of the commands: what they print is their result, so output that could
// not be written (a full disk, /dev/full, a device error) must not end in a status that says
// it was printed. Every write through this stream is checked as it happens, so that the cause
// of the first failure is known at the end, however much was written since.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

class CCommandOutput {
public:
    // A stream onto the file descriptor, which stays open and is not owned: line by line on a
    // terminal (so that it keeps its order with standard error), in large blocks elsewhere.
    explicit CCommandOutput(int fd);
    ~CCommandOutput();
    CCommandOutput(const CCommandOutput&) = delete;
    CCommandOutput& operator=(const CCommandOutput&) = delete;

    std::FILE* Stream() const { return m_stream; }

    // Writes out what is still held: the command's status when everything written to the
    // stream reached the file, else 2, after saying on err why it did not.
    int Finish(int status, std::FILE* err);

    // Whether what is written to the stream reaches a terminal; a command output's stream,
    // which has no file descriptor of its own, answers for the one it writes to.
    static bool IsTerminal(std::FILE* stream);

private:
    static ssize_t Write(void* cookie, const char* data, std::size_t size);

    int m_fd;
    int m_error = 0; // errno of the first write that failed
    std::FILE* m_stream = nullptr;
    bool m_own = false;
};

// Refuses a command line: the message (written out as one line) and where to read more, on
// err; gives 2.
int RefuseCommandLine(std::FILE* err, const std::string& message);
