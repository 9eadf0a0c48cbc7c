/*
 * Opens a process's /proc entries as owned descriptors and reads them into text or small buffers.
 * The readers take a descriptor for the folder or the entry, so one open folder can serve many
 * reads of the same process. Reads go through one helper that retries after a signal, and the
 * whole-file, single-read and ELF header readers build on it. Failure comes back as an invalid
 * descriptor, false, -1 or no value, and the text readers clear their output first.
 */
#include "platform/process/linux_proc.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <elf.h>
#include <string>
#include <vector>

UniqueFd::~UniqueFd() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Moving onto itself must not close the descriptor it is about to keep.
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

UniqueFd OpenProcFolder(unsigned pid) {
    const std::string path = "/proc/" + std::to_string(pid);
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd OpenProcEntry(unsigned pid, const char* name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

UniqueFd OpenForReading(int folderFd, const char* name) {
    return UniqueFd(::openat(folderFd, name, O_RDONLY | O_CLOEXEC));
}

ssize_t ReadSome(int fd, void* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, into, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

ssize_t ReadEntryOnce(int folderFd, const char* name, char* buffer, std::size_t size, int* error) {
    const UniqueFd fd = OpenForReading(folderFd, name);
    const ssize_t got = fd.Valid() ? ReadSome(fd.Get(), buffer, size) : -1;
    // errno is copied here, before the destructor of fd can call close and change it.
    if (got < 0) {
        *error = errno;
    }
    return got;
}

bool ReadWholeFile(int fd, std::string& text) {
    text.clear();
    // Most entries (a status, a small maps) are a page or two: they are read through a
    // buffer on the stack, so that reading one costs no large buffer to clear and shrink.
    constexpr std::size_t kSmall = 64 * 1024;
    char buffer[16 * 1024];
    while (text.size() < kSmall) {
        const ssize_t got = ReadSome(fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0) {
                text.clear();
            }
            // An end of file is success even with no text at all, so an empty entry gives true and
            // an empty string.
            return got == 0;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    // A large listing is read straight into the text, in chunks that grow.
    std::size_t used = text.size();
    std::size_t chunk = kSmall;
    for (;;) {
        // The resize may move the text, so the read position is worked out from data() afterwards.
        // The 64 KB or more already read through the stack buffer stays in front.
        text.resize(used + chunk);
        const ssize_t got = ReadSome(fd, text.data() + used, chunk);
        if (got < 0) {
            text.clear();
            return false;
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
        // Grow geometrically so that large files take few reads.
        if (used >= chunk * 4) {
            // From chunks of 64 KB, the size doubles to 128 KB once 256 KB are in, then to 256 KB
            // at 512 KB.
            chunk *= 2;
        }
    }
    text.resize(used);
    return true;
}

bool ReadWholeEntry(int folderFd, const char* name, std::string& text) {
    const UniqueFd fd(::openat(folderFd, name, O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        text.clear();
        return false;
    }
    return ReadWholeFile(fd.Get(), text);
}

bool ListingStillLive(int fd) {
    char first = 0;
    for (;;) {
        // pread at offset 0 leaves the descriptor's own position alone, so the check does not
        // disturb a reader.
        const ssize_t got = ::pread(fd, &first, 1, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got == 1;
    }
}

bool ReadLinkEntry(int folderFd, const char* name, std::string& target) {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        // readlinkat adds no terminator and cuts a long target without an error, so the length is
        // all there is to go by.
        const ssize_t length = ::readlinkat(folderFd, name, buffer.data(), buffer.size());
        if (length < 0) {
            target.clear();
            return false;
        }
        // A result that fills the buffer may have been cut.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<bool> ExecutableIs32Bit(int folderFd) {
    const UniqueFd fd(::openat(folderFd, "exe", O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        return std::nullopt;
    }
    unsigned char ident[EI_NIDENT] = {};
    std::size_t have = 0;
    while (have < sizeof ident) {
        const ssize_t got = ReadSome(fd.Get(), ident + have, sizeof ident - have);
        // A file shorter than the header ends here too, and counts as unknown.
        if (got <= 0) {
            return std::nullopt;
        }
        have += static_cast<std::size_t>(got);
    }
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        return std::nullopt;
    }
    if (ident[EI_CLASS] == ELFCLASS32) {
        return true;
    }
    if (ident[EI_CLASS] == ELFCLASS64) {
        return false;
    }
    return std::nullopt;
}
