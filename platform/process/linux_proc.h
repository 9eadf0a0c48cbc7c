// Reading the /proc entries of one process, relative to its open /proc/<pid> folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

// Owns one file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Opens /proc/<pid>. Entries opened through it keep naming that process even if its id is
// reused: once it has exited they fail.
UniqueFd OpenProcFolder(unsigned pid);

// /proc/<pid>/<name> opened for reading, without the folder.
UniqueFd OpenProcEntry(unsigned pid, const char* name);

// The entry opened for reading; the kernel checks access when it is opened, so an invalid
// descriptor means the access is refused (or the process has gone).
UniqueFd OpenForReading(int folderFd, const char* name);

// One read, tried again when a signal interrupts it: the bytes read, 0 at the end, -1 with
// errno set on an error.
ssize_t ReadSome(int fd, void* into, std::size_t size);

// Reads the entry with one read of at most size bytes into buffer, however long it says it is:
// the bytes read, or -1 with the errno value in *error. A kernel's entry gives all it holds
// to one read that has room for it, so a result of size bytes may have been cut short.
ssize_t ReadEntryOnce(int folderFd, const char* name, char* buffer, std::size_t size, int* error);

// Reads the whole entry. /proc files report a size of 0, so this reads until the end.
bool ReadWholeEntry(int folderFd, const char* name, std::string& text);
bool ReadWholeFile(int fd, std::string& text);

// Whether the entry, read to its end already, still gives text from its start: a maps or
// smaps entry does so only while the process that it was opened for still has its memory.
bool ListingStillLive(int fd);

// The target of a symbolic link such as "exe", however long.
bool ReadLinkEntry(int folderFd, const char* name, std::string& target);

// Whether the process's executable is a 32-bit ELF file; nothing when it cannot be read.
std::optional<bool> ExecutableIs32Bit(int folderFd);
