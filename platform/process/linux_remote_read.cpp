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

// What a page neither in memory nor in swap is: zeros in private anonymous memory, read in
// any other mapping (its contents are the file's), and never read where a handler of the
// process would have to bring it in. Where no handler can serve the mapping, the page is read
// as a present one is, without asking which ranges handlers hold.
Piece AbsentPiece(const RemoteTarget& target, const MapsRegion& mapping, std::uint64_t at) {
    if (NoHandlerServes(mapping)) {
        return Piece::Read;
    }
    if (UserfaultHeldPage(target.pid, at)) {
        return Piece::Unreadable;
    }
    return PrivateAnonymous(mapping) ? Piece::Zeros : Piece::ReadMayFault;
}

// The pieces of the mapping from pos on, up to partEnd or less, from the page that holds pos;
// gives how far they go (beyond pos).
std::uint64_t MappingPieces(const RemoteTarget& target, const MapsRegion& mapping,
                            std::uint64_t pos, std::uint64_t partEnd,
                            std::vector<PieceRun>* pieces) {
    const std::uint64_t first = PageFloor(pos);
    const std::uint64_t last = PageCeil(partEnd);
    std::vector<PageWhereRun> runs;
    std::uint64_t scanned = first;
    if (target.pagemapFd < 0 ||
        !ScanPagesInMemory(target.pagemapFd, first, last, kMaxRuns, &runs, &scanned) ||
        scanned <= first) {
        // Nothing known of the pages: each is read, with the guard of a read that waits.
        const bool held = UserfaultHeldPage(target.pid, first);
        pieces->push_back({first, last, held ? Piece::Unreadable : Piece::ReadMayFault, true});
        return last;
    }
    std::uint64_t at = first;
    for (const PageWhereRun& run : runs) {
        if (run.start > at) {
            pieces->push_back({at, run.start, AbsentPiece(target, mapping, at), true});
        }
        pieces->push_back({run.start, run.end,
                           run.where == PageWhere::InMemory ? Piece::Read : Piece::Unreadable,
                           false});
        at = run.end;
    }
    if (scanned > at) {
        pieces->push_back({at, scanned, AbsentPiece(target, mapping, at), true});
    }
    return std::min(scanned, partEnd);
}

// The end of the pages neither in memory nor in swap that go on from pieceEnd up to end
// (within one mapping).
std::uint64_t AbsentPagesUntil(const RemoteTarget& target, std::uint64_t pieceEnd,
                               std::uint64_t end) {
    if (pieceEnd >= end || target.pagemapFd < 0) {
        return std::min(pieceEnd, end);
    }
    std::uint64_t first = pieceEnd;
    if (!FirstPageInMemory(target.pagemapFd, pieceEnd, PageCeil(end), &first)) {
        return pieceEnd;
    }
    return std::max(pieceEnd, std::min(first, end));
}

// How a read of gathered runs in one call went: the first run it did not read whole (the
// count of runs when it read them all), the address in that run where it stopped, and the
// errno value of a call that read nothing.
struct GatheredRead {
    std::size_t failed = 0;
    std::uint64_t at = 0;
    int error = 0;
};

GatheredRead ReadGathered(pid_t pid, const std::vector<iovec>& local,
                          const std::vector<iovec>& remote) {
    const ssize_t got = ReadNow(pid, local.data(), local.size(), remote.data(), remote.size());
    GatheredRead read;
    read.error = got < 0 ? errno : 0;
    std::uint64_t left = got > 0 ? static_cast<std::uint64_t>(got) : 0;
    for (; read.failed < remote.size(); ++read.failed) {
        if (left < remote[read.failed].iov_len) {
            read.at = static_cast<std::uint64_t>(
                reinterpret_cast<std::uintptr_t>(remote[read.failed].iov_base) + left);
            return read;
        }
        left -= remote[read.failed].iov_len;
    }
    if (got > 0) {
        t_readable = {pid, Clock::now() + kReadableLife};
    }
    return read;
}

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
        return MappingPieces(m_target, mapping, pos, partEnd, pieces);
    }

    std::uint64_t AbsentUntil(std::uint64_t pieceEnd, std::uint64_t end) const {
        return AbsentPagesUntil(m_target, pieceEnd, end);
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
        const GatheredRead read = ReadGathered(m_target.pid, m_local, m_remote);
        if (read.failed < m_remote.size()) {
            const std::size_t i = read.failed;
            const std::uint64_t at = read.at;
            if (read.error == ESRCH) {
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

// How far apart spans of one mapping may lie and still be asked of the pagemap in one scan:
// walking the page tables between them costs less than another request up to about this.
constexpr std::uint64_t kScanGap = std::uint64_t{1} << 20;

// A read of many spans, gathered across them: the mapping and the pieces learned for one
// span serve the spans after it that they cover, and the runs to read go out together.
class SpansRead {
public:
    SpansRead(const RemoteTarget& target, const RemoteSpan* spans, std::size_t count, bool zeroed,
              std::vector<AddressRange>* unreadable)
        : m_target(target), m_spans(spans), m_count(count), m_zeroed(zeroed),
          m_unreadable(unreadable) {}

    bool Run() {
        m_span = 0;
        m_pos = m_count > 0 ? m_spans[0].address : 0;
        for (;;) {
            while (m_span < m_count) {
                if (m_pos >= SpanEnd(m_span)) {
                    if (++m_span < m_count) {
                        m_pos = m_spans[m_span].address;
                    }
                    continue;
                }
                if (!Step()) {
                    return false;
                }
            }
            const Flushed flushed = Flush();
            if (flushed == Flushed::Gone) {
                return false;
            }
            if (flushed == Flushed::Read) {
                break;
            }
        }
        return !RemoteTargetGone(m_target);
    }

private:
    enum class Flushed { Read, Stopped, Gone };

    // A run gathered for the read call, and where the read goes on should it fail there.
    struct Gathered {
        std::size_t span;
        std::size_t gapsBefore; // stretches noted unreadable before it
        std::uint64_t runEnd;
        std::uint64_t absentIn;
    };

    std::uint64_t SpanEnd(std::size_t span) const {
        const RemoteSpan& it = m_spans[span];
        return it.address + std::min<std::uint64_t>(it.size, ~std::uint64_t{0} - it.address);
    }

    char* Into(std::uint64_t at) const {
        return m_spans[m_span].buffer + (at - m_spans[m_span].address);
    }

    // Goes on by one piece from m_pos; false when the process has gone.
    bool Step() {
        const std::uint64_t end = SpanEnd(m_span);
        bool gone = false;
        const std::optional<MapsRegion>& mapping = MappingAt(&gone);
        if (gone) {
            return false;
        }
        if (!mapping || mapping->start > m_pos) {
            Skip(mapping ? std::min(mapping->start, end) : end);
            return true;
        }
        const MapsRegion region = *mapping;
        const std::uint64_t stretchEnd = std::min(region.end, end);
        if (!region.read) {
            Skip(stretchEnd);
            return true;
        }
        const PieceRun run = PieceAt(region);
        const std::uint64_t from = m_pos;
        const std::uint64_t to = std::min(run.end, end);
        if (run.piece == Piece::Read) {
            const Flushed added = Add(from, to, run.end, run.absent ? stretchEnd : 0);
            if (added == Flushed::Read) {
                m_pos = to;
            }
            return added != Flushed::Gone;
        }
        if (run.piece == Piece::Zeros) {
            if (!m_zeroed) {
                std::memset(Into(from), 0, to - from);
            }
            m_pos = to;
            return true;
        }
        const std::uint64_t runEnd = run.absent ? AbsentPagesUntil(m_target, run.end, stretchEnd)
                                                : std::min(run.end, stretchEnd);
        if (run.piece == Piece::Unreadable) {
            Skip(std::max(runEnd, from + 1));
            return true;
        }
        const Flushed flushed = Flush();
        if (flushed != Flushed::Read) {
            return flushed != Flushed::Gone;
        }
        const std::optional<ssize_t> got =
            t_waiting.Read(m_target.pid, from, Into(from), to - from);
        if (!got) {
            // A handler took the range after it was learned: later reads stop there at once.
            NoteUserfaultHeld(m_target.pid, {region.start, region.end});
            Forget();
            Skip(std::max(runEnd, from + 1));
            return true;
        }
        if (*got < 0 && errno == ESRCH) {
            return false;
        }
        const std::uint64_t read = *got > 0 ? static_cast<std::uint64_t>(*got) : 0;
        m_pos = from + read;
        if (m_pos < to) {
            // Past the end of the file, say: so is the rest of these pages.
            Forget();
            Skip(std::max(runEnd, m_pos + 1));
        }
        return true;
    }

    // The mapping that holds m_pos or the next one above it, as a question about m_pos would
    // answer now: the last answer while it covers m_pos.
    const std::optional<MapsRegion>& MappingAt(bool* gone) {
        if (!m_mappingKnown || m_pos < m_mappingAsked || (m_mapping && m_pos >= m_mapping->end)) {
            m_mapping = MappingFrom(m_target, m_pos, gone);
            m_mappingAsked = m_pos;
            m_mappingKnown = !*gone;
            m_piecesKnown = false;
        }
        return m_mapping;
    }

    // The piece of the mapping that holds m_pos: from the last scan while it covers m_pos,
    // else from a scan that reaches over the spans that follow in the mapping.
    PieceRun PieceAt(const MapsRegion& region) {
        if (!m_piecesKnown || m_pos < m_scannedFrom || m_pos >= m_scannedTo) {
            std::uint64_t reach = std::min(region.end, SpanEnd(m_span));
            for (std::size_t next = m_span + 1; next < m_count && next - m_span < kMaxElements;
                 ++next) {
                const std::uint64_t at = m_spans[next].address;
                if (at < reach || at - reach > kScanGap || at >= region.end) {
                    break;
                }
                reach = std::min(region.end, SpanEnd(next));
            }
            m_pieces.clear();
            m_scannedFrom = PageFloor(m_pos);
            m_scannedTo = MappingPieces(m_target, region, m_pos, reach, &m_pieces);
            m_piecesKnown = true;
        }
        const auto it =
            std::upper_bound(m_pieces.begin(), m_pieces.end(), m_pos,
                             [](std::uint64_t at, const PieceRun& run) { return at < run.end; });
        PieceRun run = *it;
        run.end = std::min(run.end, m_scannedTo);
        return run;
    }

    // What was learned of the mappings and their pages is asked again.
    void Forget() {
        m_mappingKnown = false;
        m_piecesKnown = false;
    }

    // Notes [m_pos, to) of the span as unreadable and goes on after it.
    void Skip(std::uint64_t to) {
        to = std::min(to, SpanEnd(m_span));
        m_unreadable->push_back({m_pos, to});
        m_pos = to;
    }

    // Adds [from, to) of a run that ends at runEnd (see StretchRead::Add) to the read being
    // gathered; Read when it was added, after reading what was gathered when that was full.
    Flushed Add(std::uint64_t from, std::uint64_t to, std::uint64_t runEnd,
                std::uint64_t absentIn) {
        if (m_remote.size() == kMaxElements) {
            const Flushed flushed = Flush();
            if (flushed != Flushed::Read) {
                return flushed;
            }
        }
        m_local.push_back({Into(from), to - from});
        m_remote.push_back({reinterpret_cast<void*>(static_cast<std::uintptr_t>(from)), to - from});
        m_gathered.push_back({m_span, m_unreadable->size(), runEnd, absentIn});
        return Flushed::Read;
    }

    // Reads what has been gathered, in one call. Where it stops short, the run that failed is
    // unreadable up to where it ends, and the read goes on from there, asking again: what was
    // noted after that run is dropped, to be learned anew.
    Flushed Flush() {
        if (m_remote.empty()) {
            return Flushed::Read;
        }
        const GatheredRead read = ReadGathered(m_target.pid, m_local, m_remote);
        if (read.failed < m_remote.size()) {
            if (read.error == ESRCH) {
                Clear();
                return Flushed::Gone;
            }
            const Gathered failed = m_gathered[read.failed];
            const std::uint64_t runEnd =
                failed.absentIn != 0 ? AbsentPagesUntil(m_target, failed.runEnd, failed.absentIn)
                                     : failed.runEnd;
            m_unreadable->resize(failed.gapsBefore);
            m_span = failed.span;
            m_pos = read.at;
            Skip(std::max(runEnd, read.at + 1));
            Clear();
            Forget();
            return Flushed::Stopped;
        }
        Clear();
        return Flushed::Read;
    }

    void Clear() {
        m_local.clear();
        m_remote.clear();
        m_gathered.clear();
    }

    const RemoteTarget& m_target;
    const RemoteSpan* const m_spans;
    const std::size_t m_count;
    const bool m_zeroed;
    std::vector<AddressRange>* const m_unreadable;
    std::size_t m_span = 0;
    std::uint64_t m_pos = 0;
    bool m_mappingKnown = false;
    std::uint64_t m_mappingAsked = 0;
    std::optional<MapsRegion> m_mapping;
    bool m_piecesKnown = false;
    std::uint64_t m_scannedFrom = 0;
    std::uint64_t m_scannedTo = 0;
    std::vector<PieceRun> m_pieces;
    std::vector<iovec> m_local;
    std::vector<iovec> m_remote;
    std::vector<Gathered> m_gathered;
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

bool ReadRemoteSpans(const RemoteTarget& target, const RemoteSpan* spans, std::size_t count,
                     bool zeroed, std::vector<AddressRange>* unreadable) {
    return SpansRead(target, spans, count, zeroed, unreadable).Run();
}
