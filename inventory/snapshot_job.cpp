/*
 * Takes a snapshot of a process by walking its readable regions in chunks and recording a hash or
 * an unread mark for each page. Prepare collects the regions and opens the reader; Run then works
 * on a copy, lays out the page numbers, reads, and hands the result over only when all of it is
 * done. Prepare must have succeeded before Run, as Run uses the regions and the reader it left.
 */
#include "inventory/snapshot_job.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

SnapshotReading ReadSnapshotPages(CMemoryReader& reader, Snapshot* snapshot,
                                  const std::atomic<bool>* cancel,
                                  const SnapshotProgress& progress) {
    const ULONGLONG page = snapshot->pageSize;
    const ULONGLONG total = SnapshotBytes(snapshot->regions);
    // Rounded down to whole pages, but at least one: 262144 bytes hold 64 pages of 4096, while a
    // page of 1 MiB would round to 0 and so becomes the chunk itself.
    const std::size_t chunk = std::max<std::size_t>(kSnapshotChunkSize / page * page, page);
    const std::unique_ptr<BYTE[]> buffer(new BYTE[chunk]);
    // What a page never touched holds, hashed once.
    const std::vector<BYTE> zeros(page, 0);
    const std::uint64_t zeroHash = HashPage(zeros.data(), page);
    ULONGLONG done = 0;
    for (std::size_t r = 0; r < snapshot->regions.regions.size(); ++r) {
        const Region& region = snapshot->regions.regions[r];
        if (snapshot->firstPage[r] == Snapshot::kNoPages) {
            continue;
        }
        for (ULONGLONG at = region.start; at < region.end;) {
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                return SnapshotReading::Cancelled;
            }
            const SIZE_T size = static_cast<SIZE_T>(std::min<ULONGLONG>(chunk, region.end - at));
            const MemoryRead read = reader.ReadRun(at, buffer.get(), size, region.end);
            if (read.next == MemoryRead::Next::Ended) {
                return SnapshotReading::Ended;
            }
            // Page numbers run on through the snapshot: the region's first one plus the pages
            // already passed in it.
            const std::uint64_t first = snapshot->firstPage[r] + (at - region.start) / page;
            const std::uint64_t whole = read.copied / page;
            // Only pages copied whole are hashed here; a last one copied in part is settled below.
            for (std::uint64_t p = 0; p < whole; ++p) {
                snapshot->RecordPage(first + p, HashPage(buffer.get() + p * page, page));
            }
            ULONGLONG advance = whole * page;
            if (read.next != MemoryRead::Next::Done) {
                // The pages from the first not copied on: zeros never touched are recorded
                // as such; pages that cannot be read stay unread, the whole stretch of them,
                // each stretch as one run.
                const ULONGLONG stretchEnd =
                    std::min(region.end, (at + read.copied + read.run + page - 1) / page * page);
                // With pages of 0x1000, 0x1800 bytes copied and a run of 0x2800, one page is whole
                // and the stretch is the next 0x3000 bytes, 3 pages. If they are zeros, the first
                // is hashed from the buffer and the other 2 get zeroHash.
                const ULONGLONG stretch = stretchEnd - (at + advance);
                // At least one page, so that the loop moves on even when the run is empty.
                const std::uint64_t pages = std::max<std::uint64_t>(stretch / page, 1);
                if (read.next == MemoryRead::Next::Zeros) {
                    // A page partly copied ends in zeros: its bytes are those of the buffer.
                    const SIZE_T partial = read.copied - whole * page;
                    std::uint64_t p = 0;
                    if (partial != 0) {
                        // The buffer still holds bytes of earlier chunks there, which would spoil
                        // the hash.
                        std::memset(buffer.get() + whole * page + partial, 0, page - partial);
                        snapshot->RecordPage(first + whole,
                                             HashPage(buffer.get() + whole * page, page));
                        p = 1;
                    }
                    snapshot->RecordAlike(first + whole + p, pages - p, true, zeroHash);
                } else {
                    // This takes in a page copied only in part: it counts as unread as a whole.
                    snapshot->RecordAlike(first + whole, pages, false, 0);
                }
                advance += pages * page;
            }
            at += advance;
            done += advance;
            if (progress) {
                progress(done, total);
            }
        }
    }
    return SnapshotReading::Done;
}

LONG CSnapshotJob::Prepare(const CProcessTable& table, LONG process) {
    // Cleared first, so a failed Prepare does not leave an earlier process's regions or reader
    // behind.
    m_snapshot = Snapshot();
    m_reader.Close();
    const LONG listed = table.ListRegions(process, &m_snapshot.regions);
    if (listed != 0) {
        return listed;
    }
    if (m_reader.Open(table, process) != 0) {
        return -5;
    }
    m_snapshot.processId = table.GetProcessEntry(process)->m_processId;
    // The first module's path serves as the program; a process with no modules listed gets an
    // empty one.
    m_snapshot.program = table.GetModuleCount(process) > 0 ? table.GetModulePath(process, 0) : "";
    m_snapshot.pageSize = table.GetPageSize();
    return 0;
}

ULONGLONG CSnapshotJob::BytesToRead() const {
    return SnapshotBytes(m_snapshot.regions);
}

bool CSnapshotJob::Run(Snapshot* out, const std::atomic<bool>* cancel,
                       const SnapshotProgress& progress) {
    // Built apart from both m_snapshot and *out, so a run that stops early changes neither.
    Snapshot taken;
    taken.processId = m_snapshot.processId;
    taken.program = m_snapshot.program;
    taken.pageSize = m_snapshot.pageSize;
    taken.regions = m_snapshot.regions;
    taken.takenAt = static_cast<std::int64_t>(std::time(nullptr));
    // Gives each region its first page number, which ReadSnapshotPages needs.
    taken.LayOutPages();
    m_ended = false;
    const SnapshotReading reading = ReadSnapshotPages(m_reader, &taken, cancel, progress);
    if (reading != SnapshotReading::Done) {
        // Lets ProcessEnded tell an ended process from a cancelled run, as both return false.
        m_ended = reading == SnapshotReading::Ended;
        return false;
    }
    // The records grew as the pages were read; a kept snapshot holds only what it records.
    taken.hashes.shrink_to_fit();
    taken.readBits.shrink_to_fit();
    taken.runs.shrink_to_fit();
    *out = std::move(taken);
    return true;
}

std::string SnapshotPrepareError(LONG code) {
    switch (code) {
    case -1:
    case -2:
        return "the process is no longer listed";
    case -3:
        return "the process refuses to be queried by this user";
    case -4:
        return "the mappings of the process cannot be read (it may have ended)";
    case -5:
        return "the memory of the process cannot be read by this user";
    default:
        return "the snapshot could not be taken";
    }
}
