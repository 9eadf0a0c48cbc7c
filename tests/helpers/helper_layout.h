/* The regions that the test helper program maps at fixed addresses, shared by the program
 * (C) and the tests that look at it (C++). Every region lies below 0x40000000, where neither
 * a 32-bit nor a 64-bit process puts anything of its own, and regions are separated by
 * unmapped gaps unless marked adjacent. */
#ifndef MEMSCAPE_TESTS_HELPER_LAYOUT_H
#define MEMSCAPE_TESTS_HELPER_LAYOUT_H

#define HELPER_PAGE_SIZE 4096u

enum HelperRegionKind {
    HELPER_PRIVATE_READ_WRITE, /* anonymous, private, read-write */
    HELPER_NO_ACCESS,          /* anonymous, PROT_NONE */
    HELPER_FILE_READ_ONLY,     /* the helper's file, private, read-only */
    HELPER_FILE_COPY_ON_WRITE, /* the helper's file, private, read-write */
    HELPER_SHARED_READ_WRITE,  /* anonymous, shared, read-write */
    HELPER_EXECUTE_ONLY,       /* anonymous, private, PROT_EXEC alone */
    HELPER_SPLIT_READ_WRITE,   /* lower part of one mapping, stays read-write */
    HELPER_SPLIT_READ_ONLY     /* upper part of that mapping, made read-only by mprotect */
};

struct HelperRegion {
    unsigned long address;
    unsigned pages;
    enum HelperRegionKind kind;
    unsigned fileOffset;   /* of file mappings, in bytes */
    unsigned expectedWord; /* the page attribute word a scan gives each of its pages */
    int wideOnly;          /* only the 64-bit helper can map it */
};

/* A HELPER_SPLIT_READ_ONLY region directly follows its HELPER_SPLIT_READ_WRITE region. */
static const struct HelperRegion kHelperRegions[] = {
    {0x10000000ul, 16, HELPER_PRIVATE_READ_WRITE, 0, 0x843, 0},
    {0x10020000ul, 4, HELPER_NO_ACCESS, 0, 0x900, 0},
    {0x10030000ul, 2, HELPER_FILE_READ_ONLY, 0, 0x441, 0},
    {0x10040000ul, 2, HELPER_FILE_COPY_ON_WRITE, 2 * HELPER_PAGE_SIZE, 0x448, 0},
    {0x10050000ul, 2, HELPER_SHARED_READ_WRITE, 0, 0x443, 0},
    {0x10060000ul, 1, HELPER_EXECUTE_ONLY, 0, 0x844, 0},
    {0x10070000ul, 2, HELPER_SPLIT_READ_WRITE, 0, 0x843, 0},
    {0x10072000ul, 2, HELPER_SPLIT_READ_ONLY, 0, 0x841, 0},
    /* The last page of the low 4 GB, which a 32-bit process cannot map. */
    {0xFFFFF000ul, 1, HELPER_PRIVATE_READ_WRITE, 0, 0x843, 1},
};

#define HELPER_REGION_COUNT (sizeof kHelperRegions / sizeof kHelperRegions[0])

/* The helper's file holds the bytes of both file regions. */
#define HELPER_FILE_SIZE (4 * HELPER_PAGE_SIZE)

/* The word of every unmapped page between the regions. */
#define HELPER_GAP_WORD 0x080u

/* Bytes that page inspection looks for: the read-only file region (index 2) begins like an
 * executable image header, and the read-write region (index 0) holds, at this offset, a group
 * of four with a zero byte inside it. */
#define HELPER_MARKED_GROUP_OFFSET 0x3020ul

/* The byte at offset i of region `index` in every region that can be read. */
static inline unsigned char HelperByte(unsigned index, unsigned long offset) {
    static const unsigned char kImageHeader[4] = {0x4d, 0x5a, 0x90, 0x00};
    static const unsigned char kMarkedGroup[4] = {0x41, 0x42, 0x00, 0x43};
    if (index == 2 && offset < 4) {
        return kImageHeader[offset];
    }
    if (index == 0 && offset - HELPER_MARKED_GROUP_OFFSET < 4) {
        return kMarkedGroup[offset - HELPER_MARKED_GROUP_OFFSET];
    }
    return (unsigned char)((offset * 7u + index) & 0xFFu);
}

/* The 64-bit helper maps one more page right above 4 GB, next to the last page of the low
 * 4 GB (the kernel merges the two into one mapping); its bytes continue that page's. */
#define HELPER_ABOVE_4GB 0x100000000ull

/* The 64-bit helper also maps a copy of every low region that a 32-bit one can map, at the
 * same offset in this 4 GB window far above 4 GB (below the usual places of libraries and
 * stack). Copies are the same kind as their originals and get the same page word. */
#define HELPER_HIGH_WINDOW 0x7e0000000000ull
#define HELPER_WINDOW_SIZE 0x100000000ull

/* The byte at offset i of the copy of region `index`: the file's own bytes in file regions,
 * and bytes unlike the original's in the others, so that a read of the wrong window shows. */
static inline unsigned char HelperHighByte(unsigned index, unsigned long offset) {
    const enum HelperRegionKind kind = kHelperRegions[index].kind;
    if (kind == HELPER_FILE_READ_ONLY || kind == HELPER_FILE_COPY_ON_WRITE) {
        return HelperByte(index, offset);
    }
    return HelperByte(index + 0x40u, offset);
}

/* One private read-write mapping across the end of the high window: its first pages are the
 * window's last, the rest begin the next window. Its byte at offset i is
 * HelperByte(HELPER_STRADDLE_INDEX, i). */
#define HELPER_STRADDLE_PAGES_BELOW 2u
#define HELPER_STRADDLE_PAGES_ABOVE 3u
#define HELPER_STRADDLE_ADDRESS                                                                    \
    (HELPER_HIGH_WINDOW + HELPER_WINDOW_SIZE - HELPER_STRADDLE_PAGES_BELOW * HELPER_PAGE_SIZE)
#define HELPER_STRADDLE_INDEX 0x7Fu

/* With --search-region MB the 64-bit helper also maps, for searches, in a 4 GB window of
 * their own: MB megabytes (1 to 1024) of private read-write memory holding the text
 * HELPER_SEARCH_TEXT HELPER_SEARCH_HITS times, at HelperSearchHitOffset(k, size) (the first
 * at the start, the last at the very end, most of the others across 1 MB boundaries), and
 * otherwise bytes that never form it. Beside it, three one-page regions: a read-write one
 * and a read-only one right after it, with the text across the boundary between them; a
 * PROT_NONE one and an execute-only one, each holding the text where it cannot be read. */
#define HELPER_SEARCH_WINDOW 0x200000000ull
#define HELPER_SEARCH_TEXT "Memscape-hit"
#define HELPER_SEARCH_TEXT_SIZE 12u
#define HELPER_SEARCH_HITS 100u
#define HELPER_SEARCH_PAIR (HELPER_SEARCH_WINDOW + 0xC0000000ull)
#define HELPER_SEARCH_NO_ACCESS (HELPER_SEARCH_PAIR + 0x10000ull)
#define HELPER_SEARCH_EXECUTE_ONLY (HELPER_SEARCH_PAIR + 0x20000ull)
/* Where the text lies across the pair's boundary. */
#define HELPER_SEARCH_STRADDLE (HELPER_SEARCH_PAIR + HELPER_PAGE_SIZE - 6u)

static inline unsigned long long HelperSearchHitOffset(unsigned k, unsigned long long size) {
    if (k == 0) {
        return 0;
    }
    if (k == HELPER_SEARCH_HITS - 1) {
        return size - HELPER_SEARCH_TEXT_SIZE;
    }
    return k * (size / 128u) - 6u;
}

/* The byte at offset i of the large region where no text lies: consecutive bytes differ by
 * 7, which no two neighbours of the text do. */
static inline unsigned char HelperSearchFiller(unsigned long long offset) {
    return (unsigned char)((offset * 7u + 0x55u) & 0xFFu);
}

/* With --residency the helper also maps these private or shared regions, to show where pages
 * live (in window 0, apart from the regions above):
 * - TOUCHED: written after the fork below, so in memory for the helper alone;
 * - UNTOUCHED: never touched, so not present;
 * - FORKED: written before the helper forks a child that keeps them, so shared with it;
 * - FILE and FILE_TWIN: the same pages of a file, mapped shared twice and read, so shared;
 * - WATCHED: untouched until the helper gets SIGUSR1; it then writes the pages of
 *   HELPER_WATCH_TOUCHED (a bit per page) and says "touched".
 * It also grows its heap by HELPER_HEAP_PAGES pages that it never touches: the last pages of
 * its [heap]. */
#define HELPER_RES_TOUCHED 0x30000000ul
#define HELPER_RES_UNTOUCHED 0x30010000ul
#define HELPER_RES_FORKED 0x30020000ul
#define HELPER_RES_FILE 0x30030000ul
#define HELPER_RES_FILE_TWIN 0x30040000ul
#define HELPER_RES_WATCHED 0x30050000ul
#define HELPER_RES_PAGES 8u
#define HELPER_WATCH_TOUCHED 0x86u /* pages 1, 2 and 7 */
#define HELPER_HEAP_PAGES 32u

/* With --frames the helper maps these private regions in window 0, to show what the kernel
 * knows of their pages:
 * - LOCKED: written, then locked in memory (mlock), where the limit of locked memory allows;
 * - COLD: written, then said to be cold (MADV_COLD), which takes them off the active list;
 * - HUGE: 2 MB on a 2 MB boundary, asked for as huge pages (MADV_HUGEPAGE) and written whole:
 *   one transparent huge page where the machine's settings allow it;
 * - HUGE_ZERO: the same, only read: the huge zero page where the machine uses one. */
#define HELPER_FRAMES_LOCKED 0x31000000ul
#define HELPER_FRAMES_COLD 0x31010000ul
#define HELPER_FRAMES_PAGES 16u
#define HELPER_FRAMES_HUGE 0x32000000ul
#define HELPER_FRAMES_HUGE_ZERO 0x32400000ul
#define HELPER_FRAMES_HUGE_SIZE 0x200000ul

/* With --gigabyte the helper maps 1 GB of private memory here, in window 0, and writes half of
 * its pages: the 16 pages of every other 64 KB. */
#define HELPER_GIGABYTE_BASE 0x40000000ul
#define HELPER_GIGABYTE_PAGES (0x40000000ul / HELPER_PAGE_SIZE)
#define HELPER_GIGABYTE_RUN 16u

/* The snapshot fixture (--snapshot-area MB): regions that the command "change" on standard
 * input alters in known ways, each its own mapping of private read-write memory unless said
 * otherwise; byte i of the page n pages above HELPER_CHANGE_BASE is
 * HelperByte(HELPER_CHANGE_INDEX + n, i), so that no two pages are alike.
 * "change" answers "changed" once every change is made; "exec" runs the helper again with the
 * same arguments in the same process, which says "ready" once it has laid out its memory anew. */
#define HELPER_CHANGE_BASE 0x38000000ul
#define HELPER_CHANGE_INDEX 0x60u
/* 8 pages: pages 2 and 5 are written with other bytes, page 7 with the bytes it holds. */
#define HELPER_CHANGE_WRITTEN (HELPER_CHANGE_BASE + 0x00000ul)
#define HELPER_CHANGE_WRITTEN_PAGES 8u
/* 4 pages, unmapped. */
#define HELPER_CHANGE_GONE (HELPER_CHANGE_BASE + 0x10000ul)
#define HELPER_CHANGE_GONE_PAGES 4u
/* 4 pages, of which pages 1 and 2 are made read-only. */
#define HELPER_CHANGE_PROTECTED (HELPER_CHANGE_BASE + 0x20000ul)
#define HELPER_CHANGE_PROTECTED_PAGES 4u
/* Nothing at first; 3 pages mapped by the change. */
#define HELPER_CHANGE_NEW (HELPER_CHANGE_BASE + 0x30000ul)
#define HELPER_CHANGE_NEW_PAGES 3u
/* 2 pages, joined by 2 more mapped right after them (the kernel makes one mapping of them). */
#define HELPER_CHANGE_GROWN (HELPER_CHANGE_BASE + 0x40000ul)
#define HELPER_CHANGE_GROWN_PAGES 2u
/* 4 pages, of which the last 2 are unmapped. */
#define HELPER_CHANGE_SHRUNK (HELPER_CHANGE_BASE + 0x50000ul)
#define HELPER_CHANGE_SHRUNK_PAGES 4u
/* 2 pages without access, left as they are. */
#define HELPER_CHANGE_RESERVED (HELPER_CHANGE_BASE + 0x60000ul)
#define HELPER_CHANGE_RESERVED_PAGES 2u
/* 2 read-only pages of the helper's file from its last page on: the second lies past the
 * file's end, so no read gets it. Left as they are. */
#define HELPER_CHANGE_PAST_FILE (HELPER_CHANGE_BASE + 0x70000ul)
/* 2 pages, replaced by the change with a mapping of the helper's file at the same place. */
#define HELPER_CHANGE_REPLACED (HELPER_CHANGE_BASE + 0x78000ul)
#define HELPER_CHANGE_REPLACED_PAGES 2u

/* The large region of the fixture: MB megabytes of private read-write memory (64-bit only),
 * page p beginning with p. "write" on standard input changes one page in every 100 of it and
 * answers "written". */
#define HELPER_SNAPSHOT_BIG 0x7c0000000000ull
#define HELPER_SNAPSHOT_WRITE_EVERY 100u
/* Started with "--mappings N", the helper also maps N one-page mappings from this address on,
 * read-write (touched) and PROT_NONE in turn, so that none merges with its neighbour, and one
 * read-write page at HELPER_HELD_PAGE that a userfaultfd of its own holds (where the system
 * lets it register one) and never serves: a read of it would wait for ever. N pages of at
 * most 65536 end below HELPER_RES_TOUCHED. */
#define HELPER_MANY_BASE 0x20000000ul
#define HELPER_HELD_PAGE 0x1f000000ul

/* --sparse MB: private anonymous memory of MB megabytes at HELPER_SPARSE_BASE, mapped without
   reserving it (MAP_NORESERVE), of which only the first HELPER_SPARSE_TOUCHED bytes (or all
   of it when less) are written, the search text at the start of each of their pages; the rest
   is never touched. --past-file MB: the helper's file of HELPER_FILE_SIZE bytes mapped shared
   and read-only MB megabytes long at HELPER_PAST_FILE_BASE, nearly all of it past the file's
   end. 64-bit only. */
#define HELPER_SPARSE_BASE 0x600000000000ull
#define HELPER_SPARSE_TOUCHED (1ull << 20)
#define HELPER_PAST_FILE_BASE 0x500000000000ull

/* With --elf-copy PATH the helper maps the first HELPER_ELF_COPY_PAGES pages of the file at
 * PATH (an ELF file of the test's) private and writable here, and writes the first page's
 * byte at HELPER_ELF_COPY_TOUCHED back as it was: that page is the helper's own copy from then
 * on, so its build id stays the one it mapped whatever becomes of the file. */
#define HELPER_ELF_COPY 0x10090000ul
#define HELPER_ELF_COPY_PAGES 2u
#define HELPER_ELF_COPY_TOUCHED 0x800u

#endif
