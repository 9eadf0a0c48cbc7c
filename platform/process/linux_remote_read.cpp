#include "platform/process/linux_remote_read.h"

#include "platform/process/linux_mapping_query.h"
#include "platform/process/linux_pagemap.h"
#include "platform/process/linux_userfault_ranges.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long a read that may fault a page in can hold its caller. Only a userfaultfd handler
// that never answers makes a read wait that long.
constexpr auto kFaultDeadline = std::chrono::milliseconds(250);
// How long the answer of a successful read about the read right stays good: a few reads of a
// page dump, far below the time in which a process could be expected to change its owner.
constexpr auto kReadableLife = std::chrono::microseconds(100);
// Remote elements of one call: the kernel takes at most this many.
constexpr std::size_t kMaxElements = 1024;
// Runs asked of the pagemap at once: every run of 2 MB of pages.
constexpr std::size_t kMaxRuns = 1024;

struct Readable {
    pid_t pid = 0;
    Clock::time_point until;
};
thread_local Readable t_readable;

std::uint64_t PageSize() {
    static const std::uint64_t size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::uint64_t PageFloor(std::uint64_t address) {
    return address & ~(PageSize() - 1);
}

std::uint64_t PageCeil(std::uint64_t address) {
    const std::uint64_t up = address + PageSize() - 1;
    return up < address ? ~(PageSize() - 1) : PageFloor(up);
}

ssize_t ReadNow(pid_t pid, const iovec* local, std::size_t locals, const iovec* remote,
                std::size_t remotes) {
    for (;;) {
        const ssize_t got = ::process_vm_readv(pid, local, locals, remote, remotes, 0);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Reads that may fault a page in, on a thread kept for them: when a handler holds the page
// the read waits until that handler answers or the process ends, and only that thread waits.
// Each thread that reads has one; one that has waited past the deadline is left to finish
// on its own and the next such read starts another.
class WaitingReader {
public:
    ~WaitingReader() {
        if (m_job) {
            const std::lock_guard lock(m_job->mutex);
            m_job->stop = true;
            m_job->wake.notify_all();
        }
    }

    // The bytes read or -1 (errno set); nothing when the deadline passed first.
    std::optional<ssize_t> Read(pid_t pid, std::uint64_t at, char* into, std::size_t size) {
        if (!m_job && !Start()) {
            errno = EAGAIN;
            return -1;
        }
        const std::shared_ptr<Job> job = m_job;
        std::unique_lock lock(job->mutex);
        job->pid = pid;
        job->at = at;
        job->bytes.resize(size);
        job->pending = true;
        job->finished = false;
        job->wake.notify_all();
        if (!job->done.wait_for(lock, kFaultDeadline, [&] { return job->finished; })) {
            job->abandoned = true;
            m_job.reset();
            return std::nullopt;
        }
        if (job->got > 0) {
            std::memcpy(into, job->bytes.data(), static_cast<std::size_t>(job->got));
        }
        errno = job->error;
        return job->got;
    }

private:
    struct Job {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable done;
        bool pending = false;
        bool finished = false;
        bool abandoned = false;
        bool stop = false;
        pid_t pid = 0;
        std::uint64_t at = 0;
        std::vector<char> bytes;
        ssize_t got = -1;
        int error = 0;
    };

    bool Start() {
        auto job = std::make_shared<Job>();
        try {
            std::thread([job] {
                std::unique_lock lock(job->mutex);
                for (;;) {
                    job->wake.wait(lock, [&] { return job->pending || job->stop; });
                    if (!job->pending) {
                        return;
                    }
                    job->pending = false;
                    const iovec local{job->bytes.data(), job->bytes.size()};
                    const iovec remote{
                        reinterpret_cast<void*>(static_cast<std::uintptr_t>(job->at)),
                        job->bytes.size()};
                    const pid_t pid = job->pid;
                    lock.unlock();
                    const ssize_t got = ReadNow(pid, &local, 1, &remote, 1);
                    const int error = got < 0 ? errno : 0;
                    lock.lock();
                    job->got = got;
                    job->error = error;
                    job->finished = true;
                    job->done.notify_all();
                    if (job->abandoned) {
                        return;
                    }
                }
            }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        m_job = std::move(job);
        return true;
    }

    std::shared_ptr<Job> m_job;
};

thread_local WaitingReader t_waiting;

// The mapping that holds address or the next one above it; nothing when there is none, with
// *gone set when the process's memory has gone.
std::optional<MapsRegion> MappingFrom(const RemoteTarget& target, std::uint64_t address,
                                      bool* gone) {
    if (target.mapsFd >= 0) {
        std::optional<MapsRegion> found = QueryMapping(target.mapsFd, address, true);
        if (found || errno == ENOENT) {
            return found;
        }
        if (errno == ESRCH) {
            *gone = true;
            return std::nullopt;
        }
    }
    const LinuxAddressSpace* space = target.listing ? target.listing() : nullptr;
    if (space == nullptr) {
        // Without a listing the process is read as one readable file-like stretch: every page
        // is tried, and what cannot be read fails.
        MapsRegion all;
        all.start = PageFloor(address);
        all.end = ~std::uint64_t{0} & ~(PageSize() - 1);
        all.read = true;
        all.shared = true; // nothing says its untouched pages hold zeros
        return all;
    }
    const std::vector<MapsRegion>& regions = space->Regions();
    const auto next = std::upper_bound(
        regions.begin(), regions.end(), address,
        [](std::uint64_t at, const MapsRegion& region) { return at < region.end; });
    if (next == regions.end()) {
        return std::nullopt;
    }
    return *next;
}

// What to do with a piece of a mapping.
enum class Piece { Read, ReadMayFault, Zeros, Unreadable };

struct PieceRun {
    std::uint64_t start;
    std::uint64_t end;
    Piece piece;
    bool absent; // neither in memory nor in swap, as the pagemap says, or nothing known
};

// One read of a stretch, piece by piece.
class StretchRead {
public:
    StretchRead(const RemoteTarget& target, std::uint64_t address, char* buffer, std::size_t size,
                std::uint64_t limit)
        : m_target(target), m_address(address), m_buffer(buffer), m_end(address + size),
          m_limit(std::max(limit, address + size)) {}

    RemoteReadResult Run() {
        if (const std::optional<RemoteReadResult> read = ReadPageInMemory()) {
            return *read;
        }
        std::uint64_t pos = m_address;
        while (pos < m_end) {
            bool gone = false;
            const std::optional<MapsRegion> mapping = MappingFrom(m_target, pos, &gone);
            if (gone) {
                return {0, RemoteReadEnd::Gone, 0};
            }
            if (!mapping || mapping->start > pos) {
                const std::uint64_t next = mapping ? std::min(mapping->start, m_limit) : m_limit;
                return Stop(pos, RemoteReadEnd::Unreadable, next);
            }
            const std::uint64_t stretchEnd = std::min(mapping->end, m_limit);
            if (!mapping->read) {
                return Stop(pos, RemoteReadEnd::Unreadable, stretchEnd);
            }
            const std::uint64_t partEnd = std::min(stretchEnd, m_end);
            std::vector<PieceRun> pieces;
            const std::uint64_t reached = Pieces(*mapping, pos, partEnd, &pieces);
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const PieceRun& run = pieces[i];
                const std::uint64_t from = std::max(run.start, pos);
                const std::uint64_t to = std::min(run.end, m_end);
                if (from >= to) {
                    continue;
                }
                const bool last = i + 1 == pieces.size() && to == m_end;
                if (run.piece == Piece::Read) {
                    if (!Add(from, to, run.end, run.absent ? stretchEnd : 0)) {
                        return m_stopped;
                    }
                    continue;
                }
                if (run.piece == Piece::Zeros && !last) {
                    // Written among the reads being gathered: none of them reads these bytes.
                    std::memset(m_buffer + (from - m_address), 0, to - from);
                    continue;
                }
                const std::uint64_t runEnd =
                    run.absent ? AbsentUntil(run.end, stretchEnd) : std::min(run.end, stretchEnd);
                if (run.piece == Piece::ReadMayFault) {
                    if (!Flush()) {
                        return m_stopped;
                    }
                    const std::optional<ssize_t> got = t_waiting.Read(
                        m_target.pid, from, m_buffer + (from - m_address), to - from);
                    if (!got) {
                        // A handler took the range after it was learned: later reads stop
                        // there at once.
                        NoteUserfaultHeld(m_target.pid, {mapping->start, mapping->end});
                        return Stop(from, RemoteReadEnd::Unreadable, runEnd);
                    }
                    if (*got < 0 && errno == ESRCH) {
                        return {0, RemoteReadEnd::Gone, 0};
                    }
                    const std::uint64_t read = *got > 0 ? static_cast<std::uint64_t>(*got) : 0;
                    if (from + read < to) {
                        // Past the end of the file, say: so is the rest of these pages.
                        return Stop(from + read, RemoteReadEnd::Unreadable, runEnd);
                    }
                    continue;
                }
                return Stop(from,
                            run.piece == Piece::Zeros ? RemoteReadEnd::Zeros
                                                      : RemoteReadEnd::Unreadable,
                            runEnd);
            }
            pos = std::max(reached, pos + 1);
        }
        if (!Flush()) {
            return m_stopped;
        }
        return Finish({m_end - m_address, RemoteReadEnd::Done, 0});
    }

private:
    // A stretch inside one page that is in memory, read whole: what asking which mapping
    // holds it would have led to, as a page in memory is read whatever its mapping, and the
    // read itself fails where the mapping may not be read. Nothing when the page is not in
    // memory or the read falls short: the stretch is then read piece by piece, from the
    // mapping on, as if this had not been tried.
    std::optional<RemoteReadResult> ReadPageInMemory() {
        const std::uint64_t page = PageFloor(m_address);
        if (m_target.pagemapFd < 0 || page != PageFloor(m_end - 1)) {
            return std::nullopt;
        }
        std::vector<PageWhereRun> runs;
        std::uint64_t scanned = page;
        if (!ScanPagesInMemory(m_target.pagemapFd, page, page + PageSize(), 1, &runs, &scanned) ||
            runs.size() != 1 || runs[0].where != PageWhere::InMemory || runs[0].start > page ||
            runs[0].end < page + PageSize()) {
            return std::nullopt;
        }
        const std::size_t size = m_end - m_address;
        const iovec local{m_buffer, size};
        const iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_address)), size};
        if (ReadNow(m_target.pid, &local, 1, &remote, 1) != static_cast<ssize_t>(size)) {
            return std::nullopt;
        }
        t_readable = {m_target.pid, Clock::now() + kReadableLife};
        return Finish({size, RemoteReadEnd::Done, 0});
    }

    // The pieces of the mapping from pos on, up to partEnd or less; gives how far they go.
    std::uint64_t Pieces(const MapsRegion& mapping, std::uint64_t pos, std::uint64_t partEnd,
                         std::vector<PieceRun>* pieces) {
        const std::uint64_t first = PageFloor(pos);
        const std::uint64_t last = PageCeil(partEnd);
        std::vector<PageWhereRun> runs;
        std::uint64_t scanned = first;
        if (m_target.pagemapFd < 0 ||
            !ScanPagesInMemory(m_target.pagemapFd, first, last, kMaxRuns, &runs, &scanned) ||
            scanned <= first) {
            // Nothing known of the pages: each is read, with the guard of a read that waits.
            const bool held = UserfaultHeldPage(m_target.pid, first);
            pieces->push_back({first, last, held ? Piece::Unreadable : Piece::ReadMayFault, true});
            return last;
        }
        std::uint64_t at = first;
        for (const PageWhereRun& run : runs) {
            if (run.start > at) {
                pieces->push_back({at, run.start, AbsentPiece(mapping, at), true});
            }
            pieces->push_back({run.start, run.end,
                               run.where == PageWhere::InMemory ? Piece::Read : Piece::Unreadable,
                               false});
            at = run.end;
        }
        if (scanned > at) {
            pieces->push_back({at, scanned, AbsentPiece(mapping, at), true});
        }
        return std::min(scanned, partEnd);
    }

    // What a page neither in memory nor in swap is: zeros in private anonymous memory, read
    // in any other mapping (its contents are the file's), and never read where a handler of
    // the process would have to bring it in. Where no handler can serve the mapping, the page
    // is read as a present one is, without asking which ranges handlers hold.
    Piece AbsentPiece(const MapsRegion& mapping, std::uint64_t at) const {
        if (NoHandlerServes(mapping)) {
            return Piece::Read;
        }
        if (UserfaultHeldPage(m_target.pid, at)) {
            return Piece::Unreadable;
        }
        return PrivateAnonymous(mapping) ? Piece::Zeros : Piece::ReadMayFault;
    }

    // The end of the pages neither in memory nor in swap that go on from pieceEnd up to end
    // (within one mapping).
    std::uint64_t AbsentUntil(std::uint64_t pieceEnd, std::uint64_t end) const {
        if (pieceEnd >= end || m_target.pagemapFd < 0) {
            return std::min(pieceEnd, end);
        }
        std::uint64_t first = pieceEnd;
        if (!FirstPageInMemory(m_target.pagemapFd, pieceEnd, PageCeil(end), &first)) {
            return pieceEnd;
        }
        return std::max(pieceEnd, std::min(first, end));
    }

    // Adds [from, to) of a run that ends at runEnd to the read being gathered. A run of pages
    // neither in memory nor in swap gives the end of its mapping's stretch in absentIn, as
    // where it fails (past the end of its file) the pages absent after it fail as well.
    bool Add(std::uint64_t from, std::uint64_t to, std::uint64_t runEnd, std::uint64_t absentIn) {
        if (m_remote.size() == kMaxElements && !Flush()) {
            return false;
        }
        m_local.push_back({m_buffer + (from - m_address), to - from});
        m_remote.push_back({reinterpret_cast<void*>(static_cast<std::uintptr_t>(from)), to - from});
        m_runEnds.push_back(runEnd);
        m_absentIn.push_back(absentIn);
        return true;
    }

    // Reads what has been gathered, in one call; false, with m_stopped set, when it stopped.
    bool Flush() {
        if (m_remote.empty()) {
            return true;
        }
        const ssize_t got =
            ReadNow(m_target.pid, m_local.data(), m_local.size(), m_remote.data(), m_remote.size());
        const int error = got < 0 ? errno : 0;
        std::uint64_t left = got > 0 ? static_cast<std::uint64_t>(got) : 0;
        for (std::size_t i = 0; i < m_remote.size(); ++i) {
            if (left >= m_remote[i].iov_len) {
                left -= m_remote[i].iov_len;
                continue;
            }
            const auto at = static_cast<std::uint64_t>(
                reinterpret_cast<std::uintptr_t>(m_remote[i].iov_base) + left);
            if (error == ESRCH) {
                m_stopped = {0, RemoteReadEnd::Gone, 0};
            } else {
                // The rest of the run that failed, a page the process dropped meanwhile or
                // one of a mapping that no other process may read ([vvar]).
                const std::uint64_t runEnd =
                    m_absentIn[i] != 0 ? AbsentUntil(m_runEnds[i], m_absentIn[i]) : m_runEnds[i];
                const std::uint64_t stop = std::min(std::max(runEnd, at + 1), m_limit);
                m_stopped = Finish({static_cast<std::size_t>(at - m_address),
                                    RemoteReadEnd::Unreadable, stop - at});
            }
            Clear();
            return false;
        }
        if (got > 0) {
            t_readable = {m_target.pid, Clock::now() + kReadableLife};
        }
        Clear();
        return true;
    }

    void Clear() {
        m_local.clear();
        m_remote.clear();
        m_runEnds.clear();
        m_absentIn.clear();
    }

    RemoteReadResult Stop(std::uint64_t at, RemoteReadEnd end, std::uint64_t runEnd) {
        if (!Flush()) {
            return m_stopped;
        }
        const std::uint64_t stop = std::min(std::max(runEnd, at + 1), m_limit);
        return Finish({static_cast<std::size_t>(at - m_address), end, stop - at});
    }

    RemoteReadResult Finish(RemoteReadResult result) const {
        if (RemoteTargetGone(m_target)) {
            return {0, RemoteReadEnd::Gone, 0};
        }
        return result;
    }

    const RemoteTarget& m_target;
    const std::uint64_t m_address;
    char* const m_buffer;
    const std::uint64_t m_end;
    const std::uint64_t m_limit;
    std::vector<iovec> m_local;
    std::vector<iovec> m_remote;
    std::vector<std::uint64_t> m_runEnds;
    std::vector<std::uint64_t> m_absentIn;
    RemoteReadResult m_stopped;
};

} // namespace

bool RemoteMemoryReadable(pid_t pid) {
    if (t_readable.pid == pid && Clock::now() < t_readable.until) {
        return true;
    }
    // One byte from the top page of the address space, which is never user memory: past the
    // access check the read fails on the address, before it only for want of access (or of
    // the process, or of its memory). A zero-length read would return before the check.
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{reinterpret_cast<void*>(~std::uintptr_t{0xFFF}), 1};
    return ReadNow(pid, &local, 1, &remote, 1) >= 0 || errno == EFAULT;
}

bool RemoteTargetGone(const RemoteTarget& target) {
    if (target.pidfd >= 0) {
        pollfd ended{target.pidfd, POLLIN, 0};
        if (::poll(&ended, 1, 0) > 0) {
            return true;
        }
    }
    if (target.pagemapFd >= 0) {
        // The pagemap holds the memory the process had when it was opened: once that has no
        // user (the process ended, or runs another program), it reads as nothing.
        std::uint64_t entry = 0;
        for (;;) {
            const ssize_t got = ::pread(target.pagemapFd, &entry, sizeof entry, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return got == 0;
        }
    }
    return false;
}

RemoteReadResult ReadRemoteRun(const RemoteTarget& target, std::uint64_t address, char* buffer,
                               std::size_t size, std::uint64_t limit) {
    if (size == 0) {
        // Nothing to read: whether the process is still the one opened is all it tells.
        return {0, RemoteTargetGone(target) ? RemoteReadEnd::Gone : RemoteReadEnd::Done, 0};
    }
    if (address + size < address) {
        size = static_cast<std::size_t>(~std::uint64_t{0} - address);
    }
    return StretchRead(target, address, buffer, size, limit).Run();
}
