// Reading another process's memory with process_vm_readv: the access probe that stands for
// the read right, and reads that stop at the first page that cannot be read, or that only a
// userfaultfd handler of the process could bring in.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <vector>

// Whether the kernel lets this process read the memory of pid now: the answer of the read
// call's own access check.
bool RemoteMemoryReadable(pid_t pid);

// The bytes of one page of another process, as a read found them at one moment.
struct PrefetchedPage {
    std::uint64_t address = 0;
    std::vector<char> bytes; // empty when nothing was read
    std::chrono::steady_clock::time_point at;

    // Takes size bytes from start into buffer when the page holds them and was read within
    // about the time of a read; it gives them only once.
    bool Take(std::uint64_t start, std::size_t size, char* buffer);
};

// The same answer. When this thread read a page of pid moments ago, reads go on there as a
// rule (a page is shown 4 bytes at a time), so the check that answers reads that page whole
// into page, for the read that follows to take.
bool RemoteMemoryReadable(pid_t pid, PrefetchedPage& page);

// Copies from the target's address onwards and returns the number of bytes copied: up to
// the first page that cannot be read, or that a read would have to wait for.
std::size_t ReadRemote(pid_t pid, std::uint64_t address, char* buffer, std::size_t size);

// From the text of /proc/<pid>/smaps: whether the mapping holding address has its missing
// or minor faults served by a userfaultfd handler, which a read of an absent page would wait
// for without end.
bool UserfaultHeld(const char* smaps, std::size_t length, std::uint64_t address);
