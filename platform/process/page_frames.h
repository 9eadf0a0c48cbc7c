// What the kernel knows of the page frames behind a process's pages: the flags of
// /proc/kpageflags (its lists, its kind of page), the map count of /proc/kpagecount, and the
// memory node that move_pages reports. The frames are found through the pagemap, which gives
// their numbers only to a reader with CAP_SYS_ADMIN; the nodes need no more than the pagemap.
#pragma once

#include "platform/process/process_api.h"

#include <cstdint>

// The bit numbers of a /proc/kpageflags word, as the kernel exports them.
enum KERNEL_PAGE_FLAG : unsigned {
    KPF_LOCKED = 0,
    KPF_ERROR = 1,
    KPF_REFERENCED = 2,
    KPF_UPTODATE = 3,
    KPF_DIRTY = 4,
    KPF_LRU = 5,
    KPF_ACTIVE = 6,
    KPF_SLAB = 7,
    KPF_WRITEBACK = 8,
    KPF_RECLAIM = 9,
    KPF_BUDDY = 10,
    KPF_MMAP = 11,
    KPF_ANON = 12,
    KPF_SWAPCACHE = 13,
    KPF_SWAPBACKED = 14,
    KPF_COMPOUND_HEAD = 15,
    KPF_COMPOUND_TAIL = 16,
    KPF_HUGE = 17, // a hugetlb page
    KPF_UNEVICTABLE = 18,
    KPF_HWPOISON = 19,
    KPF_NOPAGE = 20,
    KPF_KSM = 21,
    KPF_THP = 22, // part of a transparent huge page
    KPF_OFFLINE = 23,
    KPF_ZERO_PAGE = 24, // the zero page, or with KPF_THP the huge zero page
    KPF_IDLE = 25,
    KPF_PGTABLE = 26,
    KPF_MLOCKED = 33,
};

constexpr std::uint64_t KpfBit(KERNEL_PAGE_FLAG flag) {
    return std::uint64_t{1} << flag;
}

// What a frame query asks for besides the pagemap's residency.
constexpr DWORD PAGE_FRAME_FLAGS = 0x1;  // each frame's kpageflags word
constexpr DWORD PAGE_FRAME_COUNTS = 0x2; // each frame's map count
constexpr DWORD PAGE_FRAME_NODES = 0x4;  // each page's memory node
constexpr DWORD PAGE_FRAME_ALL = 0x7;

// One page as the kernel knows it.
struct PAGE_FRAME {
    ULONGLONG KernelFlags = 0; // KpfBit(KPF_...) bits; 0 until read
    DWORD MapCount = 0;        // how many times the frame is mapped, over all processes
    std::int16_t Node = -1;    // the memory node it lives on; -1 when not in memory or not asked
    BYTE Residency = PAGE_RESIDENCY_UNKNOWN; // as QueryPageResidency gives it
    BYTE FrameRead = 0; // 1 when KernelFlags and MapCount (what was asked of them) are the frame's

    bool operator==(const PAGE_FRAME&) const = default;
};

// The kernel's lists a page in memory is on: reclaim takes inactive pages first, keeps the
// active ones while they are used, and never takes unevictable or locked ones. A page in memory
// on none is the zero page, a page of the kernel's own, or one on its way onto a list.
enum class PageList : BYTE { NotInMemory, Active, Inactive, Unevictable, NoList };

// The list of a page whose frame was read (PageList::NoList for one in memory whose frame was
// not).
inline PageList PageListOf(const PAGE_FRAME& frame) {
    if (frame.Residency != PAGE_RESIDENCY_EXCLUSIVE && frame.Residency != PAGE_RESIDENCY_SHARED) {
        return PageList::NotInMemory;
    }
    const ULONGLONG flags = frame.KernelFlags;
    if (frame.FrameRead == 0) {
        return PageList::NoList;
    }
    if ((flags & (KpfBit(KPF_UNEVICTABLE) | KpfBit(KPF_MLOCKED))) != 0) {
        return PageList::Unevictable;
    }
    if ((flags & KpfBit(KPF_LRU)) == 0) {
        return PageList::NoList;
    }
    return (flags & KpfBit(KPF_ACTIVE)) != 0 ? PageList::Active : PageList::Inactive;
}

// Bytes of a stretch of memory on each list.
struct PAGE_LIST_SIZES {
    ULONGLONG Active = 0;
    ULONGLONG Inactive = 0;
    ULONGLONG Unevictable = 0;

    bool operator==(const PAGE_LIST_SIZES&) const = default;
};

// How a frame query went.
struct PAGE_FRAME_RESULT {
    int Error = 0; // the errno value of a failed query (the pagemap could not be read)
    // Why the frames' flags and counts are missing (ACCESS_PROBLEM_FRAMES_HIDDEN, or
    // ACCESS_PROBLEM_FRAMES_UNREADABLE with the file in Mapping); ACCESS_PROBLEM_NONE when they
    // were read or not asked for.
    PROCESS_ACCESS_PROBLEM Frames;
    bool NodesRead = false; // the kernel answered where the pages are
};

// The frames of pages [start, start + pages * page size) (start a full address aligned to the
// page size) into pages records: the residency of every page, and for each page in memory
// what `what` asks. Needs the query right, as QueryPageResidency does. FALSE when the pagemap
// cannot be read (the records left unknown, the errno value in result->Error); TRUE otherwise,
// also when the frames cannot be read (result->Frames says why) or the nodes not asked.
BOOL QueryPageFrames(HANDLE process, ULONGLONG start, DWORD pages, DWORD what, PAGE_FRAME* frames,
                     PAGE_FRAME_RESULT* result);

// The bytes of [start, end) (full addresses aligned to the page size) on each list, read only
// where pages are in memory, so that a large mapping with little in it costs little. FALSE as
// QueryPageFrames fails; TRUE with the sizes 0 and result->Frames saying why where the frames
// cannot be read.
BOOL QueryPageListSizes(HANDLE process, ULONGLONG start, ULONGLONG end, PAGE_LIST_SIZES* sizes,
                        PAGE_FRAME_RESULT* result);

// Why this program cannot read the frames behind any process's pages now (their flags and
// map counts; the nodes need no more than the pagemap), or ACCESS_PROBLEM_NONE when it can.
// FALSE only for a null record.
BOOL GetPageFramesProblem(PROCESS_ACCESS_PROBLEM* problem);
