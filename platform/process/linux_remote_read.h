// Reading another process's memory with process_vm_readv: the access probe that stands for
// the read right, and reads that stop at the first page that cannot be read, or that only a
// userfaultfd handler of the process could bring in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Whether the kernel lets this process read the memory of pid now: the answer of the read
// call's own access check. A successful read by this thread moments ago answers the same.
bool RemoteMemoryReadable(pid_t pid);

// Copies from the target's address onwards and returns the number of bytes copied: up to
// the first page that cannot be read, or that a read would have to wait for. A read that
// could fault in a page waits for it only a short while: past that, it has copied nothing.
std::size_t ReadRemote(pid_t pid, std::uint64_t address, char* buffer, std::size_t size);
