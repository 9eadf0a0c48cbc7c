// Reading /proc/<pid>/pagemap: one 64-bit entry per page of the process's address space,
// turned into the residency values of process_api.h. Only the entries' flags are used (and,
// for pages they leave in doubt, the kernel's page query): the kernel hides the frame
// numbers from a reader without CAP_SYS_ADMIN, but keeps the flags.
#pragma once

#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <vector>

// The flag bits of a pagemap entry.
constexpr std::uint64_t kPagemapPresent = 1ULL << 63;
constexpr std::uint64_t kPagemapSwapped = 1ULL << 62;
constexpr std::uint64_t kPagemapFileOrShared = 1ULL << 61;
constexpr std::uint64_t kPagemapGuard = 1ULL << 58; // a guard region (newer kernels)
constexpr std::uint64_t kPagemapExclusive = 1ULL << 56;

// The residency value of one entry.
BYTE ResidencyOfEntry(std::uint64_t entry);

// Pages [first, end) by page number.
struct PageSpan {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// Reads the entries of pages [firstPage, firstPage + pages) (page numbers, address / page
// size) from an open pagemap into one value each. False, with the rest left unknown and
// errno's value in error, when the file cannot be read whole; a process that has ended
// reads as nothing, which gives ESRCH.
//
// An entry alone does not tell a page that has memory of its own from one that has none:
// the shared zero page (a private page read but never written) and a device's pages are
// present with neither the exclusive nor the file bit, and the huge zero page (the same for
// a transparent huge page) is present with the file bit, as any page not of anonymous memory
// is. Such pages are asked of the kernel for pid, the process the pagemap belongs to, and
// those without memory of their own are not present, as the kernel's own count of resident
// memory (smaps) has them. privateAnonymous (rising) are the pages of private anonymous
// mappings, the only ones in which a page with the file bit can be the huge zero page.
//
// Where keep asks for them, the entries themselves are kept (one a page), and the kernel's
// page query asks about every page present, its answer (the page's node, or a negative errno
// value) kept in nodes (-ENOENT for the pages not present), with the count of the calls it
// answered added to nodesAnswered.
struct PagemapKeep {
    std::uint64_t* entries = nullptr;
    int* nodes = nullptr;
    std::size_t* nodesAnswered = nullptr;
};
bool ReadPageResidency(int pagemapFd, std::uint64_t firstPage, DWORD pages, BYTE* out, int* error,
                       pid_t pid, const std::vector<PageSpan>& privateAnonymous,
                       const PagemapKeep& keep = {});

// The frame number of an entry of a page present; 0 where the kernel hides it.
constexpr std::uint64_t kPagemapFrameMask = (1ULL << 55) - 1;

// Where a page is, in one run of pages: in memory (present or swapped), a guard region
// (where every access faults), or neither (never touched, or not mapped in by this process).
enum class PageWhere : std::uint8_t { Neither, InMemory, Guard };

struct PageWhereRun {
    std::uint64_t start = 0; // addresses, page-aligned
    std::uint64_t end = 0;
    PageWhere where = PageWhere::Neither;

    bool operator==(const PageWhereRun&) const = default;
};

// The pages of [start, end) (page-aligned addresses) that are in memory or guarded, asked of an
// open pagemap in one request: the kernel's PAGEMAP_SCAN where it has it, one read of the
// entries otherwise, with the same answers. Gives the runs in memory and the guard runs,
// rising and never touching (the pages between them are neither), at most maxRuns of them,
// and in *scanned how far the answer reaches: end, or less when maxRuns ran out. False, with
// errno set, when the pagemap cannot be asked.
//
// Nothing here changes the process: the kernel only walks its page tables.
bool ScanPagesInMemory(int pagemapFd, std::uint64_t start, std::uint64_t end, std::size_t maxRuns,
                       std::vector<PageWhereRun>* runs, std::uint64_t* scanned);

// The address of the first page of [start, end) that is in memory or guarded, asked the same
// way without walking on past it; end when there is none.
bool FirstPageInMemory(int pagemapFd, std::uint64_t start, std::uint64_t end, std::uint64_t* first);

// Whether ScanPagesInMemory asks with PAGEMAP_SCAN where the kernel has it (the default) or
// always reads the entries, as on a kernel without it. For tests of both ways.
void UsePagemapScan(bool use);
