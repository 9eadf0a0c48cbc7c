/*
 * Replaces a file through a temporary sibling, and reads a regular file of bounded size into
 * memory. The writer runs in a fixed order: write, set permissions, sync, close, rename. The flag
 * ok carries the first failure through those steps, so later ones are skipped while the descriptor
 * is still closed and the temporary file removed. Both functions report system errors through
 * Fail.
 */
#include "platform/file/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno, so it has to run before any cleanup call that could change it. Always returns
// false, which lets callers assign or return the result directly.
bool Fail(std::string* error, const std::string& what) {
    if (error != nullptr) {
        *error = what + ": " + std::strerror(errno);
    }
    return false;
}

} // namespace

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size, mode_t mode,
                         std::string* error) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return Fail(error, "cannot create " + temporary);
    }
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    bool ok = true;
    // A write may take fewer bytes than asked, so the loop resumes at done. An interrupted call is
    // retried; a return of 0 counts as failure, since repeating it might never end. With size 0
    // the loop is skipped and an empty file results.
    while (ok && done < size) {
        const ssize_t wrote = ::write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        ok = wrote > 0;
        done += ok ? static_cast<std::size_t>(wrote) : 0;
    }
    if (!ok) {
        Fail(error, "cannot write " + path);
    }
    // mkstemp makes the file readable by its owner alone; the caller says who may read it.
    if (ok && ::fchmod(fd, mode) != 0) {
        ok = Fail(error, "cannot set the permissions of " + path);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the name on a
    // file whose contents were never stored.
    if (ok && ::fsync(fd) != 0) {
        ok = Fail(error, "cannot write " + path);
    }
    // Closes even after a failure, but the ok test keeps the earlier error message from being
    // replaced.
    if (::close(fd) != 0 && ok) {
        ok = Fail(error, "cannot write " + path);
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = Fail(error, "cannot rename " + temporary + " to " + path);
    }
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

bool ReadWholeFile(const std::string& path, std::size_t limit, std::string* bytes,
                   std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Fail(error, "cannot open " + path);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        Fail(error, "cannot read " + path);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        if (error != nullptr) {
            *error = path + " is not a file";
        }
        return false;
    }
    // Checked before the buffer is allocated; a file of exactly limit bytes is accepted.
    if (static_cast<unsigned long long>(status.st_size) > limit) {
        ::close(fd);
        if (error != nullptr) {
            *error = path + " is too large (" + std::to_string(status.st_size) + " bytes)";
        }
        return false;
    }
    // The size from fstat fixes how much is read, so bytes appended to the file later are not
    // picked up.
    bytes->assign(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            Fail(error, "cannot read " + path);
            ::close(fd);
            return false;
        }
        if (got == 0) {
            break; // the file shrank meanwhile: what was there is judged as it is
        }
        done += static_cast<std::size_t>(got);
    }
    bytes->resize(done);
    ::close(fd);
    return true;
}
