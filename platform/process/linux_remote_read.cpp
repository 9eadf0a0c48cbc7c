#include "platform/process/linux_remote_read.h"

#include "platform/process/linux_page_nodes.h"
#include "platform/process/linux_userfault_ranges.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPagesPerCall = kPageNodesPerCall;
// How long a decision about a process stays good: a few reads of a page dump, far below the
// time in which a process could be expected to lose its memory or drop a page just read. The
// time runs from the moment the decision was taken; using it does not extend it.
constexpr auto kDecisionLife = std::chrono::microseconds(100);
// How long a read that may fault a page in can hold its caller. Only a userfaultfd handler
// that never answers makes a read wait that long.
constexpr auto kFaultDeadline = std::chrono::milliseconds(250);

// What this thread found out about a process moments ago, never bytes: that it read the
// process's memory, or that a page was present.
struct Decision {
    pid_t pid = 0;
    std::uint64_t page = 0;
    Clock::time_point until;

    bool Holds(pid_t p, std::uint64_t at) const {
        return pid == p && page == at && Clock::now() < until;
    }
};
thread_local Decision t_readable; // page unused
thread_local Decision t_present;

std::uint64_t PageSize() {
    static const std::uint64_t size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// The status of each page (see QueryPageNodes) of count consecutive pages from firstPage.
bool PageStatuses(pid_t pid, std::uint64_t firstPage, std::size_t count, int* status) {
    std::uint64_t addresses[kPageNodesPerCall];
    const std::uint64_t page = PageSize();
    for (std::size_t i = 0; i < count; ++i) {
        addresses[i] = firstPage + i * page;
    }
    return QueryPageNodes(pid, addresses, count, status);
}

struct SafePages {
    std::size_t count = 0; // from the first, the pages a read may take in turn
    bool mayFault = false; // some of them are absent: the read faults them in
};

// How many of the count pages from firstPage a read can take without waiting on a
// userfaultfd handler. A present page never faults; an absent one waits only in a range
// such a handler serves.
SafePages PagesSafeToRead(pid_t pid, std::uint64_t firstPage, std::size_t count) {
    if (count == 1 && t_present.Holds(pid, firstPage)) {
        return {1, false};
    }
    int status[kPagesPerCall];
    const bool known = PageStatuses(pid, firstPage, count, status);
    const std::uint64_t page = PageSize();
    SafePages safe;
    for (; safe.count < count; ++safe.count) {
        const int answer = known ? status[safe.count] : -ENOENT;
        if (answer >= 0 || answer == -EFAULT) {
            continue;
        }
        if (UserfaultHeldPage(pid, firstPage + safe.count * page)) {
            break;
        }
        safe.mayFault = true;
    }
    if (count == 1 && known && status[0] >= 0) {
        t_present = {pid, firstPage, Clock::now() + kDecisionLife};
    }
    return safe;
}

ssize_t ReadNow(pid_t pid, const iovec& local, const iovec* remote, std::size_t elements) {
    for (;;) {
        const ssize_t got = ::process_vm_readv(pid, &local, 1, remote, elements, 0);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// A read that faults pages in, on a thread of its own: when a handler holds one of them
// the read waits until that handler answers or the process ends, and only that thread
// waits. Nothing when the deadline passes first.
std::optional<ssize_t> ReadBeforeDeadline(pid_t pid, const iovec& local, const iovec* remote,
                                          std::size_t elements) {
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        ssize_t got = -1;
        std::vector<char> bytes;
        std::vector<iovec> remote;
    };
    auto pending = std::make_shared<Pending>();
    pending->bytes.resize(local.iov_len);
    pending->remote.assign(remote, remote + elements);
    try {
        std::thread([pending, pid] {
            const iovec into{pending->bytes.data(), pending->bytes.size()};
            const ssize_t got = ReadNow(pid, into, pending->remote.data(), pending->remote.size());
            const std::lock_guard lock(pending->mutex);
            pending->got = got;
            pending->finished = true;
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return -1;
    }
    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_for(lock, kFaultDeadline, [&] { return pending->finished; })) {
        return std::nullopt;
    }
    if (pending->got > 0) {
        std::copy_n(pending->bytes.data(), pending->got, static_cast<char*>(local.iov_base));
    }
    return pending->got;
}

} // namespace

bool RemoteMemoryReadable(pid_t pid) {
    if (t_readable.Holds(pid, 0)) {
        return true;
    }
    // One byte from the top page of the address space, which is never user memory: past the
    // access check the read fails on the address, before it only for want of access (or of
    // the process, or of its memory). A zero-length read would return before the check.
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{reinterpret_cast<void*>(~std::uintptr_t{0xFFF}), 1};
    return ReadNow(pid, local, &remote, 1) >= 0 || errno == EFAULT;
}

// Each page is its own remote element, since the kernel stops a partial transfer at the
// boundary of an element.
std::size_t ReadRemote(pid_t pid, std::uint64_t address, char* buffer, std::size_t size) {
    const std::uint64_t page = PageSize();
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t firstPage = (address + done) & ~(page - 1);
        const std::uint64_t lastPage = (address + size - 1) & ~(page - 1);
        const std::size_t pages = static_cast<std::size_t>(
            std::min<std::uint64_t>((lastPage - firstPage) / page + 1, kPagesPerCall));
        const SafePages safe = PagesSafeToRead(pid, firstPage, pages);
        iovec remote[kPagesPerCall];
        std::size_t elements = 0;
        std::size_t batch = 0;
        while (elements < safe.count && done + batch < size) {
            const std::uint64_t at = address + done + batch;
            const std::size_t length = static_cast<std::size_t>(
                std::min<std::uint64_t>(size - done - batch, page - (at & (page - 1))));
            remote[elements++] = {reinterpret_cast<void*>(static_cast<std::uintptr_t>(at)), length};
            batch += length;
        }
        if (elements == 0) {
            break;
        }
        const iovec local{buffer + done, batch};
        std::optional<ssize_t> got = safe.mayFault
                                         ? ReadBeforeDeadline(pid, local, remote, elements)
                                         : ReadNow(pid, local, remote, elements);
        if (!got) {
            // A handler took the range after it was learned: later reads stop there at once.
            NoteUserfaultHeld(pid, {firstPage, firstPage + safe.count * page});
            break;
        }
        if (*got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(*got);
        t_readable = {pid, 0, Clock::now() + kDecisionLife};
        if (static_cast<std::size_t>(*got) < batch || safe.count < pages) {
            break;
        }
    }
    return done;
}
