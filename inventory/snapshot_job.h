// Taking a snapshot of a process: reading every readable page in large chunks through the
// same read path as every other read, and hashing each page while it is in the cache.
#pragma once

#include "inventory/memory_reader.h"
#include "inventory/snapshot.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

// Bytes read at once: a read this large costs little per byte, stays in a core's second-level
// cache (512 KB on this machine's kind) while its pages are hashed, and lets Cancel be
// noticed quickly.
constexpr std::size_t kSnapshotChunkSize = std::size_t{1} << 18;

// Told on the snapshot's thread after each chunk: bytes done (read or found unreadable) of
// the bytes to read.
using SnapshotProgress = std::function<void(ULONGLONG done, ULONGLONG total)>;

enum class SnapshotReading { Done, Cancelled, Ended };

// Reads and hashes every page of the readable regions of snapshot (laid out already)
// through reader; a page the process never touched gets the hash of a page of zeros without
// being read, and a stretch that cannot be read stays unread whole. Cancelled, with the pages
// read so far left in it, once cancel (when given) is set from any thread (checked before each
// chunk); Ended at once when the process ends or runs another program.
SnapshotReading ReadSnapshotPages(CMemoryReader& reader, Snapshot* snapshot,
                                  const std::atomic<bool>* cancel = nullptr,
                                  const SnapshotProgress& progress = {});

// One snapshot of one process, made ready on one thread and taken on another: the
// process's regions and an open reader are got when it is prepared, so taking it needs
// nothing of the table.
class CSnapshotJob {
public:
    // Prepares a snapshot of the row's process: 0, or the codes of
    // CProcessTable::ListRegions (-1 to -4), or -5 when its memory cannot be read by this user.
    LONG Prepare(const CProcessTable& table, LONG process);
    ULONGLONG BytesToRead() const;
    DWORD ProcessId() const { return m_snapshot.processId; }

    // Takes the snapshot into out: true, or false when cancelled or when the process ended
    // during it (ProcessEnded), with out left as it was.
    bool Run(Snapshot* out, const std::atomic<bool>* cancel = nullptr,
             const SnapshotProgress& progress = {});
    bool ProcessEnded() const { return m_ended; }

private:
    CMemoryReader m_reader;
    Snapshot m_snapshot;
    bool m_ended = false;
};

// The words of what a Prepare code means, for a message: "the process has ended", ...
std::string SnapshotPrepareError(LONG code);
