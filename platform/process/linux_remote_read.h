// Reading another process's memory with process_vm_readv: the access probe that stands for
// the read right, and reads that stop at the first page that cannot be read, or that only a
// userfaultfd handler of the process could bring in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Whether the kernel lets this process read the memory of pid now: the answer of the read
// call's own access check.
bool RemoteMemoryReadable(pid_t pid);

// Copies from the target's address onwards and returns the number of bytes copied: up to
// the first page that cannot be read, or that a read would have to wait for.
std::size_t ReadRemote(pid_t pid, std::uint64_t address, char* buffer, std::size_t size);

// From the text of /proc/<pid>/smaps: whether the mapping holding address has its missing
// or minor faults served by a userfaultfd handler, which a read of an absent page would wait
// for without end.
bool UserfaultHeld(const char* smaps, std::size_t length, std::uint64_t address);
