/*
 * Splits a snapshot into a part that needs the process table and a part that needs just the open
 * reader. Prepare fills m_snapshot with regions, identity and page size; Run copies these into a
 * local snapshot, lays out its pages and has ReadSnapshotPages store a hash for each page it gets
 * whole. Run depends on a Prepare that returned 0, because the page size that the reading divides
 * by is set last.
 */
#include "inventory/snapshot_job.h"

#include <algorithm>
#include <ctime>
#include <memory>

bool ReadSnapshotPages(CMemoryReader& reader, Snapshot* snapshot, const std::atomic<bool>* cancel,
                       const SnapshotProgress& progress) {
    const ULONGLONG page = snapshot->pageSize;
    const ULONGLONG total = SnapshotBytes(snapshot->regions);
    // A whole number of pages and at least one: 4096-byte pages give 64 of them, while for a page
    // larger than kSnapshotChunkSize the division gives 0 and one page is taken.
    const std::size_t chunk = std::max<std::size_t>(kSnapshotChunkSize / page * page, page);
    const std::unique_ptr<BYTE[]> buffer(new BYTE[chunk]);
    ULONGLONG done = 0;
    for (std::size_t r = 0; r < snapshot->regions.regions.size(); ++r) {
        const Region& region = snapshot->regions.regions[r];
        if (snapshot->firstPage[r] == Snapshot::kNoPages) {
            continue;
        }
        for (ULONGLONG at = region.start; at < region.end;) {
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                return false;
            }
            const SIZE_T size = static_cast<SIZE_T>(std::min<ULONGLONG>(chunk, region.end - at));
            const SIZE_T got = reader.Read(at, buffer.get(), size);
            // With firstPage 10, 4096-byte pages and a read 8192 bytes into the region, the first
            // hash goes to slot 12.
            const std::uint64_t first = snapshot->firstPage[r] + (at - region.start) / page;
            const std::uint64_t whole = got / page;
            for (std::uint64_t p = 0; p < whole; ++p) {
                snapshot->hashes[first + p] = HashPage(buffer.get() + p * page, page);
                snapshot->MarkRead(first + p);
            }
            // A short read stops at a page the process will not give: it stays unread, and
            // the reading goes on after it.
            const ULONGLONG advance = whole * page + (got < size ? page : 0);
            // If 64 pages are asked for and ten and a half arrive, ten are hashed and the advance
            // is eleven: the half page is dropped.
            at += advance;
            done += advance;
            if (progress) {
                progress(done, total);
            }
        }
    }
    return true;
}

LONG CSnapshotJob::Prepare(const CProcessTable& table, LONG process) {
    // Cleared before the first step that can fail, so nothing of an earlier process stays behind.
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
    m_snapshot.program = table.GetModuleCount(process) > 0 ? table.GetModulePath(process, 0) : "";
    m_snapshot.pageSize = table.GetPageSize();
    return 0;
}

ULONGLONG CSnapshotJob::BytesToRead() const {
    return SnapshotBytes(m_snapshot.regions);
}

bool CSnapshotJob::Run(Snapshot* out, const std::atomic<bool>* cancel,
                       const SnapshotProgress& progress) {
    Snapshot taken;
    taken.processId = m_snapshot.processId;
    taken.program = m_snapshot.program;
    taken.pageSize = m_snapshot.pageSize;
    taken.regions = m_snapshot.regions;
    taken.takenAt = static_cast<std::int64_t>(std::time(nullptr));
    // Comes after the regions and page size are set and before the reading, which looks up
    // firstPage and writes into hashes.
    taken.LayOutPages();
    if (!ReadSnapshotPages(m_reader, &taken, cancel, progress)) {
        return false;
    }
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
