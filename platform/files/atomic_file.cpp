#include "platform/files/atomic_file.h"

#include "platform/files/file_kind.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameTries = 100;

// Closes a descriptor when it goes out of use.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Reset(-1); }
    int Get() const { return m_fd; }
    void Reset(int fd) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

bool Fail(std::string* why, int error) {
    if (why != nullptr) {
        *why = std::strerror(error);
    }
    return false;
}

bool Refuse(std::string* why, const std::string& text) {
    if (why != nullptr) {
        *why = text;
    }
    return false;
}

// A new name for the folder: random letters, no longer than the target's name (whatever
// fits that fits this), hidden by a leading dot where there is room for one.
std::string TemporaryName(std::size_t targetLength) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::size_t length = std::clamp<std::size_t>(targetLength, 1, 12);
    unsigned char random[12] = {};
    if (::getrandom(random, length, GRND_NONBLOCK) != static_cast<ssize_t>(length)) {
        // Early in boot the pool may not be ready: any spread does, since the name is
        // created exclusively and another is tried when it is taken.
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const auto seed = static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(now.tv_nsec);
        for (std::size_t i = 0; i < length; ++i) {
            random[i] = static_cast<unsigned char>(seed * (i + 7) + random[i] * 31u);
        }
    }
    std::string name(length, '.');
    for (std::size_t i = length > 1 ? 1 : 0; i < length; ++i) {
        name[i] = kLetters[random[i] % (sizeof kLetters - 1)];
    }
    return name;
}

// Gives the unnamed file open on fd the name in folder; 0 or the error.
int LinkUnnamed(int fd, int folder, const std::string& name) {
    // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; the descriptor's /proc link needs only /proc.
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    if (errno == EEXIST) {
        return EEXIST;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                          : errno;
}

// Whether the name may be written: true when it is absent or a regular file (*exists says
// which); false with a refusal that says what it holds otherwise.
bool MayWrite(int folder, const std::string& name, const std::string& path, bool* exists,
              std::string* why) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            return Fail(why, errno);
        }
        *exists = false;
        return true;
    }
    *exists = true;
    if (S_ISREG(status.st_mode)) {
        return true;
    }
    if (S_ISLNK(status.st_mode)) {
        std::string target(PATH_MAX, '\0');
        const ssize_t got = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        target.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return Refuse(why, "it is a symbolic link to " + target +
                               ", not a regular file; to write the file it points to, name "
                               "that file instead of " +
                               path);
    }
    return Refuse(why, "it is " + FileKindText(status.st_mode) + ", not a regular file");
}

bool WriteAll(int fd, std::string_view contents, std::string* why) {
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t got = ::write(fd, contents.data() + written, contents.size() - written);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return Fail(why, got < 0 ? errno : EIO);
        }
        written += static_cast<std::size_t>(got);
    }
    if (::fsync(fd) != 0) {
        return Fail(why, errno);
    }
    return true;
}

// The target's name and its folder, open, with what the name holds now.
struct Target {
    std::string path;
    std::string name;
    Descriptor folder;
    bool exists = false;
};

// Renames the temporary name over the target; removes it on failure.
bool RenameOver(const Target& target, const std::string& temporary, std::string* why) {
    if (::renameat(target.folder.Get(), temporary.c_str(), target.folder.Get(),
                   target.name.c_str()) != 0) {
        Fail(why, errno);
        ::unlinkat(target.folder.Get(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

// Through a file of a new name, created exclusively: a link planted at the name is never
// followed.
bool WriteNamed(Target& target, std::string_view contents, mode_t permissions, std::string* why) {
    Descriptor file;
    std::string temporary;
    for (int attempt = 0; file.Get() < 0 && attempt < kNameTries; ++attempt) {
        temporary = TemporaryName(target.name.size());
        file.Reset(::openat(target.folder.Get(), temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions));
        if (file.Get() < 0 && errno != EEXIST) {
            return Fail(why, errno);
        }
    }
    if (file.Get() < 0) {
        return Fail(why, EEXIST);
    }
    if (!WriteAll(file.Get(), contents, why)) {
        ::unlinkat(target.folder.Get(), temporary.c_str(), 0);
        return false;
    }
    return RenameOver(target, temporary, why);
}

enum class Outcome { Written, Failed, CannotLink };

// Through an unnamed file. CannotLink when this system lets no unnamed file be made or
// linked here (nothing is left behind then either).
Outcome WriteUnnamed(Target& target, std::string_view contents, mode_t permissions,
                     std::string* why) {
    const Descriptor file(
        ::openat(target.folder.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions));
    if (file.Get() < 0) {
        return Outcome::CannotLink;
    }
    if (!WriteAll(file.Get(), contents, why)) {
        return Outcome::Failed;
    }
    // A name that is still absent takes the file in one step.
    int linked = target.exists ? EEXIST : LinkUnnamed(file.Get(), target.folder.Get(), target.name);
    if (linked == 0) {
        return Outcome::Written;
    }
    // Something took the name meanwhile: it is judged as any other.
    if (linked == EEXIST && !target.exists &&
        !MayWrite(target.folder.Get(), target.name, target.path, &target.exists, why)) {
        return Outcome::Failed;
    }
    std::string temporary;
    for (int attempt = 0; linked == EEXIST && attempt < kNameTries; ++attempt) {
        temporary = TemporaryName(target.name.size());
        linked = LinkUnnamed(file.Get(), target.folder.Get(), temporary);
    }
    if (linked == EEXIST) {
        Fail(why, linked);
        return Outcome::Failed;
    }
    if (linked != 0) {
        return Outcome::CannotLink;
    }
    return RenameOver(target, temporary, why) ? Outcome::Written : Outcome::Failed;
}

} // namespace

bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* why,
                         mode_t permissions, TemporaryFile temporary) {
    if (path.empty()) {
        return Fail(why, ENOENT);
    }
    Target target;
    target.path = path;
    const std::size_t slash = path.rfind('/');
    target.name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    if (target.name.empty() || target.name == "." || target.name == "..") {
        return Refuse(why, "it names a directory, not a regular file");
    }
    // Every step is taken in the one folder, so that the final rename stays within one file
    // system and a folder renamed meanwhile cannot send the file elsewhere.
    target.folder.Reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (target.folder.Get() < 0) {
        return Fail(why, errno);
    }
    if (!MayWrite(target.folder.Get(), target.name, path, &target.exists, why)) {
        return false;
    }
    // The permissions are given at creation, where the kernel applies the umask (or the
    // folder's default ACL) itself; the process's umask is never changed meanwhile.
    if (temporary == TemporaryFile::Unnamed) {
        const Outcome outcome = WriteUnnamed(target, contents, permissions, why);
        if (outcome != Outcome::CannotLink) {
            return outcome == Outcome::Written;
        }
    }
    return WriteNamed(target, contents, permissions, why);
}
