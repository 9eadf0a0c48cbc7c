// Reading another process's memory as the system call reads it, touching nothing the process
// never touched: the pagemap is asked first which pages of a stretch are in memory; those are
// read with one remote element per run of them, a page of private anonymous memory that is
// neither in memory nor in swap is not read at all (it holds zeros), and a page that only a
// userfaultfd handler of the process could bring in is never read. The process is held by a
// pidfd and by entries opened with it, and a read of a process that has ended (or runs
// another program) gives nothing.
#pragma once

#include "platform/process/linux_address_space.h"
#include "platform/process/linux_userfault_ranges.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <vector>

// Whether the kernel lets this process read the memory of pid now: the answer of the read
// call's own access check. A successful read by this thread moments ago answers the same.
bool RemoteMemoryReadable(pid_t pid);

// The process a read reads, as a handle holds it. Every descriptor may be -1 where the
// kernel or the process's owner refused it; reads then do with less (see ReadRemoteRun).
struct RemoteTarget {
    pid_t pid = 0;
    int pidfd = -1;     // readable once the process has ended
    int pagemapFd = -1; // /proc/<pid>/pagemap: gives nothing once that memory is gone
    int mapsFd = -1;    // /proc/<pid>/maps, for the kernel's question about one address
    // The process's mappings as listed once, where the kernel cannot be asked about one
    // address; may give null.
    std::function<const LinuxAddressSpace*()> listing;
};

// What follows the bytes a read copied.
enum class RemoteReadEnd {
    Done,       // nothing: every byte asked for was copied
    Zeros,      // pages of private anonymous memory never touched: zeros, not read
    Unreadable, // pages that cannot be read (a gap, no read access, past a file's end, held
                // by a userfaultfd handler)
    Gone,       // the process has ended or runs another program: nothing is copied
};

struct RemoteReadResult {
    std::size_t copied = 0; // bytes at the start of the buffer, as the process holds them
    RemoteReadEnd end = RemoteReadEnd::Done;
    // Zeros, Unreadable: the bytes from the first one not copied on that are alike, up to the
    // limit of the read, within one mapping (at least one byte).
    std::uint64_t run = 0;
};

// Reads [address, address + size) into buffer, up to the first byte that is not copied.
// Zeros inside the stretch asked for are written into the buffer as they come; a stretch of
// them that reaches the end of it ends the read, measured up to limit (the end of what the
// caller means to read on to, at least address + size), so that the caller passes over it
// whole. An unreadable stretch is measured the same way. Checks, after reading, that the
// process is still the one the target was opened for (a read of no bytes checks only that).
RemoteReadResult ReadRemoteRun(const RemoteTarget& target, std::uint64_t address, char* buffer,
                               std::size_t size, std::uint64_t limit);

// Whether the target's process has ended or runs another program since it was opened.
bool RemoteTargetGone(const RemoteTarget& target);

// One stretch of a read of many: size bytes at address into buffer.
struct RemoteSpan {
    std::uint64_t address = 0;
    std::size_t size = 0;
    char* buffer = nullptr;
};

// Reads every span whole, each as reads of ReadRemoteRun from its start to its end would,
// going on past each stretch they stop at: the bytes as the process holds them; the zeros of
// untouched memory, written unless zeroed says the buffers hold zeros already; and each
// stretch that cannot be read added to unreadable (within its span, in the order of the
// spans), its bytes not to be used. Spans near one another in one mapping are asked about
// together: one question about the mapping, one scan of the pagemap, one read call for up to
// 1024 runs of pages, and one check after all the reads that the process is still the one
// opened. A read that falls short goes on where it stopped, asking again from there. False
// when the process has ended or runs another program: nothing read is to be used.
bool ReadRemoteSpans(const RemoteTarget& target, const RemoteSpan* spans, std::size_t count,
                     bool zeroed, std::vector<AddressRange>* unreadable);
