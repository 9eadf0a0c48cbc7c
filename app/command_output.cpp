#include "app/command_output.h"

#include "inventory/name_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The output that main made (one at a time), for IsTerminal.
const CCommandOutput* g_live = nullptr;

} // namespace

CCommandOutput::CCommandOutput(int fd) : m_fd(fd) {
    cookie_io_functions_t functions{};
    functions.write = &CCommandOutput::Write;
    m_stream = fopencookie(this, "w", functions);
    m_own = m_stream != nullptr;
    if (!m_own) {
        // Without memory for a stream of its own, the output goes to the process's standard
        // output, whose failures are still seen, if perhaps without their cause.
        m_stream = stdout;
    } else if (isatty(fd) == 1) {
        std::setvbuf(m_stream, nullptr, _IOLBF, BUFSIZ);
    }
    g_live = this;
}

CCommandOutput::~CCommandOutput() {
    if (g_live == this)
        g_live = nullptr;
    if (m_own)
        std::fclose(m_stream);
}

ssize_t CCommandOutput::Write(void* cookie, const char* data, std::size_t size) {
    auto* self = static_cast<CCommandOutput*>(cookie);
    // After one failure nothing more is tried: the output already lacks a part.
    if (self->m_error != 0)
        return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t put = ::write(self->m_fd, data + written, size - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            self->m_error = put < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(put);
    }
    // Fewer bytes than asked marks the stream as failed.
    return static_cast<ssize_t>(written);
}

int CCommandOutput::Finish(int status, std::FILE* err) {
    errno = 0;
    const bool flushed = std::fflush(m_stream) == 0;
    const int cause = m_error != 0 ? m_error : errno;
    if (flushed && !std::ferror(m_stream))
        return status;
    if (cause != 0)
        std::fprintf(err, "memscape: the output could not be written: %s\n", std::strerror(cause));
    else
        std::fputs("memscape: the output could not be written\n", err);
    return 2;
}

bool CCommandOutput::IsTerminal(std::FILE* stream) {
    if (g_live != nullptr && stream == g_live->m_stream)
        return isatty(g_live->m_fd) == 1;
    const int fd = fileno(stream);
    return fd >= 0 && isatty(fd) == 1;
}

int RefuseCommandLine(std::FILE* err, const std::string& message) {
    std::fprintf(err, "memscape: %s\nTry 'memscape --help' for more.\n",
                 PrintableName(message).c_str());
    return 2;
}
