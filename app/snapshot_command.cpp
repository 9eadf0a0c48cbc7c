#include "app/snapshot_command.h"

#include "platform/process/core_processes.h"

#include <array>
#include <cinttypes>
#include <ctime>

#include "app/named_process.h"
#include "app/refusal_text.h"
#include "inventory/name_text.h"
#include "inventory/snapshot_file.h"
#include "inventory/snapshot_job.h"

namespace {

// The message names files, which may hold control characters.
int Refuse(std::FILE* err, const std::string& message) {
    std::fprintf(err, "memscape: %s\n", PrintableName(message).c_str());
    return 2;
}

// Takes the row's process now: true, or false with why.
bool TakeNow(const CProcessTable& table, LONG row, Snapshot* snapshot, std::string* why) {
    CSnapshotJob job;
    const LONG prepared = job.Prepare(table, row);
    if (prepared != 0) {
        *why = "no snapshot can be taken: " +
               RefusedRowText(table, row, prepared, SnapshotPrepareError(prepared));
        return false;
    }
    if (!job.Run(snapshot)) {
        *why =
            "no snapshot of the process: process " + std::to_string(job.ProcessId()) + " has ended";
        return false;
    }
    return true;
}

// The headings of the counts, short enough for a terminal's columns.
const char* CountHeading(PageChange change) {
    switch (change) {
    case PageChange::NewlyMapped:
        return "New";
    case PageChange::Unmapped:
        return "Unmapped";
    case PageChange::AccessChanged:
        return "Access";
    case PageChange::ContentsChanged:
        return "Written";
    case PageChange::Unchanged:
        return "Unchanged";
    case PageChange::Unknown:
        return "Unknown";
    case PageChange::Replaced:
        return "Replaced";
    default:
        return "";
    }
}

} // namespace

std::string DescribeSnapshot(const Snapshot& snapshot) {
    const std::optional<CoreProcessSummary> core = DescribeCoreProcess(snapshot.processId);
    std::string text = core ? "core " + PrintableName(core->path) + ", process " +
                                  std::to_string(core->pid)
                            : "process " + std::to_string(snapshot.processId);
    if (!snapshot.program.empty()) {
        text += " (" + PrintableName(snapshot.program) + ")";
    }
    const std::time_t at = static_cast<std::time_t>(snapshot.takenAt);
    std::tm utc{};
    char when[40] = "";
    if (gmtime_r(&at, &utc) != nullptr) {
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
    }
    return text + ", taken " + when;
}

void PrintComparison(const SnapshotComparison& comparison, std::FILE* out) {
    std::size_t changed = 0;
    for (const RegionChange& region : comparison.regions) {
        changed += region.Changed() ? 1 : 0;
    }
    std::fprintf(out, "Changed regions: %zu\n", changed);
    if (changed != 0) {
        std::fprintf(out, "%-16s %-16s %10s %-6s %-11s %-36s %s\n", "Start", "End", "Size KB",
                     "Access", "Kind", "Change", "Name");
    }
    for (const RegionChange& change : comparison.regions) {
        if (!change.Changed()) {
            continue;
        }
        const Region& region = change.region;
        std::fprintf(out, "%016" PRIx64 " %016" PRIx64 " %10" PRIu64 " %-6s %-11s %-36s %s\n",
                     static_cast<std::uint64_t>(region.start),
                     static_cast<std::uint64_t>(region.end),
                     static_cast<std::uint64_t>(region.Size() / 1024), region.access,
                     RegionKindName(region.kind), change.Words().c_str(),
                     PrintableName(region.name).c_str());
    }
    std::fprintf(out, "\nPages by kind:\n%-11s", "Kind");
    for (int c = 1; c < kPageChangeCount; ++c) {
        std::fprintf(out, " %10s", CountHeading(static_cast<PageChange>(c)));
    }
    std::fputc('\n', out);
    std::array<ULONGLONG, kPageChangeCount> total{};
    for (int k = 0; k <= kRegionKindCount; ++k) {
        const bool last = k == kRegionKindCount;
        std::fprintf(out, "%-11s", last ? "Total" : RegionKindName(static_cast<RegionKind>(k)));
        for (int c = 1; c < kPageChangeCount; ++c) {
            const ULONGLONG count = last ? total[c] : comparison.counts[k][c];
            total[c] += last ? 0 : count;
            std::fprintf(out, " %10" PRIu64, static_cast<std::uint64_t>(count));
        }
        std::fputc('\n', out);
    }
}

int RunSnapshotCommand(const CommandLine& line, std::FILE* out, std::FILE* err) {
    CProcessTable table;
    const LONG row = LookUpNamedProcess(table, line.processId, err);
    if (row < 0)
        return 2;
    Snapshot snapshot;
    std::string why;
    if (!TakeNow(table, row, &snapshot, &why)) {
        return Refuse(err, why);
    }
    if (!SaveSnapshotFile(line.snapshotFile, snapshot, &why)) {
        return Refuse(err, why);
    }
    std::fprintf(out,
                 "Snapshot of %s: %zu regions, %" PRIu64 " pages read, %" PRIu64
                 " unreadable, written to %s\n",
                 DescribeSnapshot(snapshot).c_str(), snapshot.regions.regions.size(),
                 snapshot.ReadPageCount(), snapshot.PageCount() - snapshot.ReadPageCount(),
                 PrintableName(line.snapshotFile).c_str());
    return 0;
}

int RunCompareCommand(const CommandLine& line, std::FILE* out, std::FILE* err) {
    Snapshot old;
    Snapshot now;
    std::string why;
    if (!LoadSnapshotFile(line.compareBefore, &old, &why)) {
        return Refuse(err, why);
    }
    const bool withNow = line.compareAfter.empty();
    if (withNow) {
        CProcessTable table;
        const LONG row = LookUpNamedProcess(table, line.processId, err);
        if (row < 0)
            return 2;
        if (!TakeNow(table, row, &now, &why))
            return Refuse(err, why);
    } else if (!LoadSnapshotFile(line.compareAfter, &now, &why)) {
        return Refuse(err, why);
    }
    SnapshotComparison comparison;
    if (!CompareSnapshots(old, now, &comparison, &why)) {
        return Refuse(err, why);
    }
    std::fprintf(out, "Before: %s\nAfter:  %s%s\n\n", DescribeSnapshot(old).c_str(),
                 DescribeSnapshot(now).c_str(), withNow ? " (now)" : "");
    PrintComparison(comparison, out);
    return 0;
}
