/*
 * Writes contents to a temporary file in the target's folder, syncs and closes it, then renames it
 * over the target. Until that last step the old file is untouched. Each failure after the
 * temporary file exists goes through Fail, which removes it.
 */
#include "platform/files/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the error number by value, so the caller can save it before close and unlink has no effect
// on the message. An empty temporary means there is no file to remove.
bool Fail(std::string* why, int error, const std::string& temporary) {
    if (why != nullptr) {
        *why = std::strerror(error);
    }
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
    }
    return false;
}

} // namespace

bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* why,
                         mode_t permissions) {
    // Without this check an empty path would create a temporary file in the current directory.
    if (path.empty()) {
        return Fail(why, ENOENT, {});
    }
    // In the same folder, so that the rename stays within one file system.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return Fail(why, errno, {});
    }
    // mkostemp makes the file private; it gets the permissions asked for.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, permissions & ~mask);
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t got = ::write(fd, contents.data() + written, contents.size() - written);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in as the reason.
            const int error = got < 0 ? errno : EIO;
            ::close(fd);
            return Fail(why, error, temporary);
        }
        written += static_cast<std::size_t>(got);
    }
    if (::fsync(fd) != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return Fail(why, error, temporary);
    }
    if (::close(fd) != 0) {
        return Fail(why, errno, temporary);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return Fail(why, errno, temporary);
    }
    return true;
}
