#include "platform/files/read_file.h"

#include "platform/files/file_kind.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenFileToRead(const std::string& path, std::uint64_t* size, std::string* why) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever; without O_NOCTTY,
    // opening a terminal could make it this program's controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = "cannot open " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        *why = "cannot open " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        *why = "cannot open " + path + ": it is " + FileKindText(status.st_mode) +
               ", not a regular file";
        ::close(fd);
        return -1;
    }
    // A regular file's reads never wait anyway; clearing the flag keeps them plain reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *why = "cannot open " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    *size = static_cast<std::uint64_t>(status.st_size);
    return fd;
}
