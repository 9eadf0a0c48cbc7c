#include "platform/process/linux_remote_read.h"

#include "platform/process/linux_proc.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr std::size_t kPagesPerCall = 256;
// How long a page read stays "moments ago": a few reads of a page dump, far below the time
// in which a process could be expected to drop a page it has just had read.
constexpr auto kFresh = std::chrono::microseconds(100);
// How long after opening a handle its first read may take the page read then: about the time
// a read takes, so that what it gives is what a read of its own would have found.
constexpr auto kTakeWithin = std::chrono::microseconds(10);

struct RecentPage {
    pid_t pid = 0;
    std::uint64_t page = 0;
    std::chrono::steady_clock::time_point at;
};
// The last page this thread read, and the last absent page that smaps showed free of any
// userfaultfd handler: a page dump asks for the same page 1024 times, and an unreadable page
// stays absent.
thread_local RecentPage t_recent;
thread_local RecentPage t_notHeld;

void NoteRead(pid_t pid, std::uint64_t page) {
    t_recent = {pid, page, std::chrono::steady_clock::now()};
}

// Whether the page is the one noted, moments ago; it is noted anew then.
bool Recently(RecentPage& noted, pid_t pid, std::uint64_t page) {
    const auto now = std::chrono::steady_clock::now();
    if (noted.pid != pid || noted.page != page || now - noted.at >= kFresh) {
        return false;
    }
    noted.at = now;
    return true;
}

std::uint64_t PageSize() {
    static const std::uint64_t size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Asking for the node of each page (move_pages without target nodes) tells which pages are
// present without faulting any in. Statuses per page: a node, -ENOENT when absent, -EFAULT
// outside every mapping. False when the kernel does not answer.
bool PageStatuses(pid_t pid, std::uint64_t firstPage, std::size_t count, int* status) {
#ifdef SYS_move_pages
    void* pages[kPagesPerCall];
    const std::uint64_t page = PageSize();
    for (std::size_t i = 0; i < count; ++i) {
        pages[i] = reinterpret_cast<void*>(static_cast<std::uintptr_t>(firstPage + i * page));
    }
    for (;;) {
        const long done = ::syscall(SYS_move_pages, pid, count, pages, nullptr, status, 0);
        if (done == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
#else
    (void)pid, (void)firstPage, (void)count, (void)status;
    return false;
#endif
}

// How many of the count pages from firstPage a read can take in turn without waiting on a
// userfaultfd handler. A present page never faults; an absent one waits only in a mapping
// that such a handler serves, which only /proc/<pid>/smaps tells, so that is read only then.
std::size_t PagesSafeToRead(pid_t pid, std::uint64_t firstPage, std::size_t count) {
    int status[kPagesPerCall];
    const bool known = PageStatuses(pid, firstPage, count, status);
    std::size_t present = 0;
    while (known && present < count && (status[present] >= 0 || status[present] == -EFAULT)) {
        ++present;
    }
    if (present == count) {
        return count;
    }
    const std::uint64_t page = PageSize();
    std::string smaps;
    bool smapsRead = false;
    std::size_t safe = present;
    for (; safe < count; ++safe) {
        const std::uint64_t at = firstPage + safe * page;
        const bool absent = !known || (status[safe] < 0 && status[safe] != -EFAULT);
        if (!absent || Recently(t_notHeld, pid, at)) {
            continue;
        }
        if (!smapsRead) {
            smapsRead = true;
            const UniqueFd fd = OpenProcEntry(static_cast<unsigned>(pid), "smaps");
            if (!fd.Valid() || !ReadWholeFile(fd.Get(), smaps) || !ListingStillLive(fd.Get())) {
                break;
            }
        }
        if (UserfaultHeld(smaps.data(), smaps.size(), at)) {
            break;
        }
        t_notHeld = {pid, at, std::chrono::steady_clock::now()};
    }
    return safe;
}

} // namespace

bool RemoteMemoryReadable(pid_t pid) {
    // One byte from the top page of the address space, which is never user memory: past the
    // access check the read fails on the address, before it only for want of access (or of
    // the process, or of its memory). A zero-length read would return before the check.
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{reinterpret_cast<void*>(~std::uintptr_t{0xFFF}), 1};
    for (;;) {
        if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return errno == EFAULT;
        }
    }
}

bool PrefetchedPage::Take(std::uint64_t start, std::size_t size, char* buffer) {
    const bool held = !bytes.empty() && start >= address && start - address <= bytes.size() &&
                      size <= bytes.size() - (start - address) &&
                      std::chrono::steady_clock::now() - at < kTakeWithin;
    if (held) {
        std::copy_n(bytes.data() + (start - address), size, buffer);
    }
    bytes.clear();
    return held;
}

bool RemoteMemoryReadable(pid_t pid, PrefetchedPage& page) {
    page.bytes.clear();
    const auto now = std::chrono::steady_clock::now();
    if (t_recent.pid != pid || now - t_recent.at >= kFresh) {
        return RemoteMemoryReadable(pid);
    }
    // A page that was read moments ago is present, so this read does not wait either.
    const std::size_t size = static_cast<std::size_t>(PageSize());
    page.address = t_recent.page;
    page.bytes.resize(size);
    iovec local{page.bytes.data(), size};
    iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(page.address)), size};
    for (;;) {
        const ssize_t got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (got >= 0) {
            page.bytes.resize(static_cast<std::size_t>(got));
            page.at = now;
            if (got > 0) {
                NoteRead(pid, page.address);
            }
            return true;
        }
        if (errno != EINTR) {
            page.bytes.clear();
            return errno == EFAULT;
        }
    }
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
        const std::size_t safe = PagesSafeToRead(pid, firstPage, pages);
        iovec remote[kPagesPerCall];
        std::size_t elements = 0;
        std::size_t batch = 0;
        while (elements < safe && done + batch < size) {
            const std::uint64_t at = address + done + batch;
            const std::size_t length = static_cast<std::size_t>(
                std::min<std::uint64_t>(size - done - batch, page - (at & (page - 1))));
            remote[elements++] = {reinterpret_cast<void*>(static_cast<std::uintptr_t>(at)), length};
            batch += length;
        }
        if (elements == 0) {
            break;
        }
        iovec local{buffer + done, batch};
        const ssize_t got = ::process_vm_readv(pid, &local, 1, remote, elements, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        done += static_cast<std::size_t>(got);
        if (got > 0) {
            NoteRead(pid, (address + done - 1) & ~(page - 1));
        }
        if (static_cast<std::size_t>(got) < batch || safe < pages) {
            break;
        }
    }
    return done;
}

bool UserfaultHeld(const char* smaps, std::size_t length, std::uint64_t address) {
    const std::string_view text(smaps, length);
    bool inside = false;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t newline = text.find('\n', position);
        if (newline == std::string_view::npos) {
            newline = text.size();
        }
        const std::string_view line = text.substr(position, newline - position);
        position = newline + 1;
        // A mapping's record starts with its maps line, "start-end perms ...".
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        const char* first = line.data();
        const char* last = first + line.size();
        const auto [dash, startError] = std::from_chars(first, last, start, 16);
        if (startError == std::errc{} && dash != last && *dash == '-') {
            const auto [space, endError] = std::from_chars(dash + 1, last, end, 16);
            if (endError == std::errc{} && space != last && *space == ' ') {
                inside = start <= address && address < end;
                continue;
            }
        }
        if (!inside || !line.starts_with("VmFlags:")) {
            continue;
        }
        // "um": missing pages are the handler's; "ui": minor faults are. Write protection
        // ("uw") holds up writes only, never a read.
        std::string_view flags = line.substr(8);
        while (!flags.empty()) {
            const std::size_t begin = flags.find_first_not_of(' ');
            if (begin == std::string_view::npos) {
                break;
            }
            flags.remove_prefix(begin);
            const std::string_view flag = flags.substr(0, flags.find(' '));
            if (flag == "um" || flag == "ui") {
                return true;
            }
            flags.remove_prefix(flag.size());
        }
        return false;
    }
    return false;
}
