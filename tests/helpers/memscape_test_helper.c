/* A process with a known address space for the tests: maps the regions of helper_layout.h,
 * fills the readable ones with known bytes, says "ready" and waits until its standard input
 * closes. Usage: memscape_test_helper [--residency] [--gigabyte] [--frames] [--search-region MB]
 * [--snapshot-area MB] [file]; the file backing the file regions is created at that path and
 * kept, or else created as a temporary file and removed once mapped. The options add the
 * regions that helper_layout.h describes; --search-region maps the regions that searches
 * look in (64-bit only). With --mappings N it maps many small mappings more and a page a
 * userfaultfd holds (see helper_layout.h). memscape_test_helper --only-mappings N maps nothing of
 * the layout, but N separate one-page mappings wherever the kernel puts them (every one touched),
 * so that nothing of it lies below 4 GB in a 64-bit process. */
#define _GNU_SOURCE
#include "helper_layout.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

static void Fail(const char* what, unsigned long address) {
    fprintf(stderr, "memscape_test_helper: %s at 0x%lx: %s\n", what, address, strerror(errno));
    exit(1);
}

/* The text planted for searches, read through a pointer the compiler cannot see through: a
 * constant it would keep in registers across calls, which save them on the stack, and a search
 * of the helper would find copies there that it never planted. */
static const char* volatile g_searchText = HELPER_SEARCH_TEXT;

typedef unsigned char (*ByteOf)(unsigned index, unsigned long offset);

static void Fill(unsigned index, unsigned char* bytes, size_t size, ByteOf byteOf) {
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = byteOf(index, i);
    }
}

static int CreateFile(const char* path, char* tempPath, size_t tempSize) {
    int fd;
    if (path != NULL) {
        fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } else {
        const char* folder = getenv("TMPDIR");
        snprintf(tempPath, tempSize, "%s/memscape-helper-XXXXXX",
                 folder != NULL && *folder != '\0' ? folder : "/tmp");
        fd = mkostemp(tempPath, O_CLOEXEC);
    }
    if (fd < 0) {
        Fail("cannot create the region file", 0);
    }
    unsigned char page[HELPER_PAGE_SIZE];
    for (unsigned index = 0; index < HELPER_REGION_COUNT; ++index) {
        const struct HelperRegion* region = &kHelperRegions[index];
        if (region->kind != HELPER_FILE_READ_ONLY && region->kind != HELPER_FILE_COPY_ON_WRITE) {
            continue;
        }
        for (unsigned p = 0; p < region->pages; ++p) {
            for (unsigned i = 0; i < HELPER_PAGE_SIZE; ++i) {
                page[i] = HelperByte(index, (unsigned long)p * HELPER_PAGE_SIZE + i);
            }
            const off_t at = (off_t)region->fileOffset + (off_t)p * HELPER_PAGE_SIZE;
            if (pwrite(fd, page, sizeof page, at) != (ssize_t)sizeof page) {
                Fail("cannot write the region file", 0);
            }
        }
    }
    if (ftruncate(fd, HELPER_FILE_SIZE) != 0) {
        Fail("cannot size the region file", 0);
    }
    return fd;
}

static unsigned char* MapAt(unsigned long address, size_t size, int protection, int flags, int fd,
                            off_t offset) {
    void* wanted = (void*)(uintptr_t)address;
    void* got = mmap(wanted, size, protection, flags | MAP_FIXED_NOREPLACE, fd, offset);
    if (got == MAP_FAILED) {
        Fail("cannot map", address);
    }
    if (got != wanted) {
        /* A kernel without MAP_FIXED_NOREPLACE takes the address as a hint only. */
        errno = EEXIST;
        Fail("mapped elsewhere than", address);
    }
    return got;
}

static void Protect(unsigned long address, size_t size, int protection) {
    if (mprotect((void*)(uintptr_t)address, size, protection) != 0) {
        Fail("cannot change the protection", address);
    }
}

/* Maps the region of that index at address, a kind of its own, and fills what it can. */
static void MapRegion(unsigned index, unsigned long address, int fd, ByteOf byteOf) {
    const struct HelperRegion* region = &kHelperRegions[index];
    const int anonymous = MAP_PRIVATE | MAP_ANONYMOUS;
    const int readWrite = PROT_READ | PROT_WRITE;
    const size_t size = (size_t)region->pages * HELPER_PAGE_SIZE;
    unsigned char* bytes = (unsigned char*)(uintptr_t)address;
    switch (region->kind) {
    case HELPER_PRIVATE_READ_WRITE:
        Fill(index, MapAt(address, size, readWrite, anonymous, -1, 0), size, byteOf);
        break;
    case HELPER_NO_ACCESS:
        MapAt(address, size, PROT_NONE, anonymous, -1, 0);
        break;
    case HELPER_FILE_READ_ONLY:
        MapAt(address, size, PROT_READ, MAP_PRIVATE, fd, region->fileOffset);
        break;
    case HELPER_FILE_COPY_ON_WRITE:
        MapAt(address, size, readWrite, MAP_PRIVATE, fd, region->fileOffset);
        break;
    case HELPER_SHARED_READ_WRITE:
        Fill(index, MapAt(address, size, readWrite, MAP_SHARED | MAP_ANONYMOUS, -1, 0), size,
             byteOf);
        break;
    case HELPER_EXECUTE_ONLY:
        Fill(index, MapAt(address, size, readWrite, anonymous, -1, 0), size, byteOf);
        Protect(address, size, PROT_EXEC);
        break;
    case HELPER_SPLIT_READ_WRITE: {
        /* One mapping for this region and the next, which mprotect then splits off. */
        const size_t whole = size + (size_t)kHelperRegions[index + 1].pages * HELPER_PAGE_SIZE;
        Fill(index, MapAt(address, whole, readWrite, anonymous, -1, 0), size, byteOf);
        break;
    }
    case HELPER_SPLIT_READ_ONLY:
        Fill(index, bytes, size, byteOf);
        Protect(address, size, PROT_READ);
        break;
    }
}

/* The regions of the search window (helper_layout.h), the large one of megabytes MB. */
static void MapSearchRegions(unsigned long long megabytes) {
    const size_t size = (size_t)megabytes << 20;
    const int anonymous = MAP_PRIVATE | MAP_ANONYMOUS;
    const int readWrite = PROT_READ | PROT_WRITE;
    unsigned char* big =
        MapAt((unsigned long)HELPER_SEARCH_WINDOW, size, readWrite, anonymous, -1, 0);
    /* One period of the filler, then copies of what is filled so far. */
    for (size_t i = 0; i < 256 && i < size; ++i) {
        big[i] = HelperSearchFiller(i);
    }
    for (size_t done = 256; done < size;) {
        const size_t part = done < size - done ? done : size - done;
        memcpy(big + done, big, part);
        done += part;
    }
    for (unsigned k = 0; k < HELPER_SEARCH_HITS; ++k) {
        memcpy(big + HelperSearchHitOffset(k, size), g_searchText, HELPER_SEARCH_TEXT_SIZE);
    }

    unsigned char* pair =
        MapAt((unsigned long)HELPER_SEARCH_PAIR, 2 * HELPER_PAGE_SIZE, readWrite, anonymous, -1, 0);
    memset(pair, 0, 2 * HELPER_PAGE_SIZE);
    memcpy(pair + (HELPER_SEARCH_STRADDLE - HELPER_SEARCH_PAIR), g_searchText,
           HELPER_SEARCH_TEXT_SIZE);
    Protect((unsigned long)HELPER_SEARCH_PAIR + HELPER_PAGE_SIZE, HELPER_PAGE_SIZE, PROT_READ);

    const unsigned long long hidden[2] = {HELPER_SEARCH_NO_ACCESS, HELPER_SEARCH_EXECUTE_ONLY};
    const int protection[2] = {PROT_NONE, PROT_EXEC};
    for (int i = 0; i < 2; ++i) {
        unsigned char* page =
            MapAt((unsigned long)hidden[i], HELPER_PAGE_SIZE, readWrite, anonymous, -1, 0);
        memcpy(page, g_searchText, HELPER_SEARCH_TEXT_SIZE);
        Protect((unsigned long)hidden[i], HELPER_PAGE_SIZE, protection[i]);
    }
}

static volatile sig_atomic_t g_touchWatched = 0;

static void OnTouchSignal(int signal) {
    (void)signal;
    g_touchWatched = 1;
}

static void WritePages(unsigned long address, unsigned pages) {
    for (unsigned p = 0; p < pages; ++p) {
        ((volatile unsigned char*)(uintptr_t)address)[(size_t)p * HELPER_PAGE_SIZE] =
            (unsigned char)(p + 1);
    }
}

/* The regions of --residency; the file is the one backing the file regions. */
static void MapResidency(int fd) {
    const size_t size = (size_t)HELPER_RES_PAGES * HELPER_PAGE_SIZE;
    const int anonymous = MAP_PRIVATE | MAP_ANONYMOUS;
    const int readWrite = PROT_READ | PROT_WRITE;
    MapAt(HELPER_RES_TOUCHED, size, readWrite, anonymous, -1, 0);
    MapAt(HELPER_RES_UNTOUCHED, size, readWrite, anonymous, -1, 0);
    MapAt(HELPER_RES_FORKED, size, readWrite, anonymous, -1, 0);
    WritePages(HELPER_RES_FORKED, HELPER_RES_PAGES);
    const size_t fileSize = HELPER_FILE_SIZE;
    volatile unsigned char* file = MapAt(HELPER_RES_FILE, fileSize, PROT_READ, MAP_SHARED, fd, 0);
    volatile unsigned char* twin =
        MapAt(HELPER_RES_FILE_TWIN, fileSize, PROT_READ, MAP_SHARED, fd, 0);
    unsigned sum = 0;
    for (size_t at = 0; at < fileSize; at += HELPER_PAGE_SIZE) {
        sum += file[at] + twin[at];
    }
    (void)sum;
    MapAt(HELPER_RES_WATCHED, size, readWrite, anonymous, -1, 0);
    /* The heap exists before it grows, so that the pages added are its last; the allocator
     * may still write a little past the old end, so a few pages more are added. */
    void* volatile first = malloc(16); /* volatile: a compiler drops a malloc freed unused */
    free(first);
    if (sbrk((intptr_t)(HELPER_HEAP_PAGES + 4) * HELPER_PAGE_SIZE) == (void*)-1) {
        Fail("cannot grow the heap", 0);
    }

    const pid_t child = fork();
    if (child < 0) {
        Fail("cannot fork", 0);
    }
    if (child == 0) {
        /* The child keeps the forked pages as they are and ends with the helper. */
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == 1) {
            _exit(0);
        }
        close(STDOUT_FILENO);
        for (;;) {
            pause();
        }
    }
    WritePages(HELPER_RES_TOUCHED, HELPER_RES_PAGES);

    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnTouchSignal;
    sigemptyset(&action.sa_mask);
    /* No SA_RESTART: the wait for input ends at the signal. */
    sigaction(SIGUSR1, &action, NULL);
}

static void TouchWatched(void) {
    for (unsigned p = 0; p < HELPER_RES_PAGES; ++p) {
        if (HELPER_WATCH_TOUCHED & (1u << p)) {
            WritePages(HELPER_RES_WATCHED + (unsigned long)p * HELPER_PAGE_SIZE, 1);
        }
    }
    fputs("touched\n", stdout);
    fflush(stdout);
}

static void MapFrames(void) {
    const size_t size = (size_t)HELPER_FRAMES_PAGES * HELPER_PAGE_SIZE;
    const int anonymous = MAP_PRIVATE | MAP_ANONYMOUS;
    const int readWrite = PROT_READ | PROT_WRITE;
    MapAt(HELPER_FRAMES_LOCKED, size, readWrite, anonymous, -1, 0);
    WritePages(HELPER_FRAMES_LOCKED, HELPER_FRAMES_PAGES);
    /* A limit of locked memory below these pages leaves them unlocked: tests see it. */
    (void)mlock((void*)(uintptr_t)HELPER_FRAMES_LOCKED, size);
    MapAt(HELPER_FRAMES_COLD, size, readWrite, anonymous, -1, 0);
    WritePages(HELPER_FRAMES_COLD, HELPER_FRAMES_PAGES);
#ifdef MADV_COLD
    (void)madvise((void*)(uintptr_t)HELPER_FRAMES_COLD, size, MADV_COLD);
#endif
    const unsigned long huge[] = {HELPER_FRAMES_HUGE, HELPER_FRAMES_HUGE_ZERO};
    for (int i = 0; i < 2; ++i) {
        volatile unsigned char* bytes =
            MapAt(huge[i], HELPER_FRAMES_HUGE_SIZE, readWrite, anonymous, -1, 0);
        (void)madvise((void*)(uintptr_t)huge[i], HELPER_FRAMES_HUGE_SIZE, MADV_HUGEPAGE);
        unsigned sum = 0;
        for (size_t at = 0; at < HELPER_FRAMES_HUGE_SIZE; at += HELPER_PAGE_SIZE) {
            if (i == 0) {
                bytes[at] = 1;
            } else {
                sum += bytes[at];
            }
        }
        (void)sum;
    }
}

static void MapGigabyte(void) {
    const size_t size = (size_t)HELPER_GIGABYTE_PAGES * HELPER_PAGE_SIZE;
    MapAt(HELPER_GIGABYTE_BASE, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    /* Whole huge pages would make every page of a run of 512 resident at the first write. */
    madvise((void*)(uintptr_t)HELPER_GIGABYTE_BASE, size, MADV_NOHUGEPAGE);
    for (unsigned long page = 0; page < HELPER_GIGABYTE_PAGES; page += 2 * HELPER_GIGABYTE_RUN) {
        WritePages(HELPER_GIGABYTE_BASE + page * HELPER_PAGE_SIZE, HELPER_GIGABYTE_RUN);
    }
}

/* N one-page mappings in one reservation: alternate pages are read-write and read-only, so
 * that the kernel keeps them apart, and each is written once (resident and dirty). */
static void MapOnlyMany(unsigned long count) {
    const size_t size = (size_t)count * HELPER_PAGE_SIZE;
    unsigned char* base =
        mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        Fail("cannot map the pages", 0);
    }
    for (unsigned long i = 0; i < count; ++i) {
        base[i * HELPER_PAGE_SIZE] = (unsigned char)(i + 1);
    }
    for (unsigned long i = 1; i < count; i += 2) {
        Protect((unsigned long)(uintptr_t)(base + i * HELPER_PAGE_SIZE), HELPER_PAGE_SIZE,
                PROT_READ);
    }
}

/* The descriptor stays open and unread: the page stays held for the helper's life. */
static void MapManyAndHeld(unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) {
        const unsigned long address = HELPER_MANY_BASE + i * HELPER_PAGE_SIZE;
        if (i % 2 == 0) {
            MapAt(address, HELPER_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                  -1, 0)[0] = (unsigned char)i;
        } else {
            MapAt(address, HELPER_PAGE_SIZE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        }
    }
    unsigned char* held = MapAt(HELPER_HELD_PAGE, HELPER_PAGE_SIZE, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
#ifdef SYS_userfaultfd
    const int fd = (int)syscall(SYS_userfaultfd, O_CLOEXEC);
    struct uffdio_api api = {.api = UFFD_API};
    struct uffdio_register range = {
        .range = {.start = (unsigned long)(uintptr_t)held, .len = HELPER_PAGE_SIZE},
        .mode = UFFDIO_REGISTER_MODE_MISSING};
    if (fd >= 0 && (ioctl(fd, UFFDIO_API, &api) != 0 || ioctl(fd, UFFDIO_REGISTER, &range) != 0)) {
        close(fd);
    }
#else
    (void)held;
#endif
}

static int TakeCommands(void);

/* Says "ready", then waits until standard input closes, taking the snapshot fixture's
 * commands from it when takeCommands is set. */
static void MapElfCopy(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot open the ELF file to map", 0);
    }
    volatile unsigned char* copy =
        MapAt(HELPER_ELF_COPY, (size_t)HELPER_ELF_COPY_PAGES * HELPER_PAGE_SIZE,
              PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    copy[HELPER_ELF_COPY_TOUCHED] = copy[HELPER_ELF_COPY_TOUCHED];
    close(fd);
}

static int WaitForEnd(int takeCommands) {
    fputs("ready\n", stdout);
    fflush(stdout);
    if (takeCommands) {
        return TakeCommands();
    }

    char sink[256];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, sink, sizeof sink);
        if (got == 0 || (got < 0 && errno != EINTR)) {
            return 0;
        }
        if (g_touchWatched) {
            g_touchWatched = 0;
            TouchWatched();
        }
    }
}

/* The snapshot fixture: filled pages n pages above the fixture's base. */
static void FillChangePages(unsigned long address, unsigned pages) {
    unsigned char* bytes = (unsigned char*)(uintptr_t)address;
    const unsigned first = (unsigned)((address - HELPER_CHANGE_BASE) / HELPER_PAGE_SIZE);
    for (unsigned p = 0; p < pages; ++p) {
        for (unsigned i = 0; i < HELPER_PAGE_SIZE; ++i) {
            bytes[(size_t)p * HELPER_PAGE_SIZE + i] =
                HelperByte(HELPER_CHANGE_INDEX + first + p, i);
        }
    }
}

static void MapChangePages(unsigned long address, unsigned pages) {
    MapAt(address, (size_t)pages * HELPER_PAGE_SIZE, PROT_READ | PROT_WRITE,
          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    FillChangePages(address, pages);
}

static unsigned char* s_big;
static size_t s_bigSize;
static int s_changeFile = -1;

static void MapSnapshotArea(unsigned long long megabytes, int fd) {
    s_changeFile = dup(fd); /* kept for the change, after the file is closed and unlinked */
    MapChangePages(HELPER_CHANGE_WRITTEN, HELPER_CHANGE_WRITTEN_PAGES);
    MapChangePages(HELPER_CHANGE_REPLACED, HELPER_CHANGE_REPLACED_PAGES);
    MapChangePages(HELPER_CHANGE_GONE, HELPER_CHANGE_GONE_PAGES);
    MapChangePages(HELPER_CHANGE_PROTECTED, HELPER_CHANGE_PROTECTED_PAGES);
    MapChangePages(HELPER_CHANGE_GROWN, HELPER_CHANGE_GROWN_PAGES);
    MapChangePages(HELPER_CHANGE_SHRUNK, HELPER_CHANGE_SHRUNK_PAGES);
    MapAt(HELPER_CHANGE_RESERVED, (size_t)HELPER_CHANGE_RESERVED_PAGES * HELPER_PAGE_SIZE,
          PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    MapAt(HELPER_CHANGE_PAST_FILE, 2 * HELPER_PAGE_SIZE, PROT_READ, MAP_PRIVATE, fd,
          HELPER_FILE_SIZE - HELPER_PAGE_SIZE);
    if (megabytes == 0) {
        return;
    }
    s_bigSize = (size_t)megabytes << 20;
    s_big = MapAt((unsigned long)HELPER_SNAPSHOT_BIG, s_bigSize, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    for (size_t at = 0; at < s_bigSize; at += HELPER_PAGE_SIZE) {
        const unsigned long long page = at / HELPER_PAGE_SIZE;
        memset(s_big + at, (int)(page & 0xFF), HELPER_PAGE_SIZE);
        memcpy(s_big + at, &page, sizeof page);
    }
}

static void MakeChanges(void) {
    unsigned char* written = (unsigned char*)(uintptr_t)HELPER_CHANGE_WRITTEN;
    for (unsigned p = 2; p <= 5; p += 3) {
        memset(written + (size_t)p * HELPER_PAGE_SIZE + 100, 0xA5, 16);
    }
    FillChangePages(HELPER_CHANGE_WRITTEN + 7 * HELPER_PAGE_SIZE, 1);
    if (munmap((void*)(uintptr_t)HELPER_CHANGE_GONE,
               (size_t)HELPER_CHANGE_GONE_PAGES * HELPER_PAGE_SIZE) != 0) {
        Fail("cannot unmap", HELPER_CHANGE_GONE);
    }
    Protect(HELPER_CHANGE_PROTECTED + HELPER_PAGE_SIZE, 2 * HELPER_PAGE_SIZE, PROT_READ);
    MapChangePages(HELPER_CHANGE_NEW, HELPER_CHANGE_NEW_PAGES);
    MapChangePages(HELPER_CHANGE_GROWN + HELPER_CHANGE_GROWN_PAGES * HELPER_PAGE_SIZE, 2);
    if (munmap((void*)(uintptr_t)(HELPER_CHANGE_SHRUNK + 2 * HELPER_PAGE_SIZE),
               2 * HELPER_PAGE_SIZE) != 0) {
        Fail("cannot unmap", HELPER_CHANGE_SHRUNK);
    }
    if (mmap((void*)(uintptr_t)HELPER_CHANGE_REPLACED,
             (size_t)HELPER_CHANGE_REPLACED_PAGES * HELPER_PAGE_SIZE, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_FIXED, s_changeFile, 0) == MAP_FAILED) {
        Fail("cannot replace", HELPER_CHANGE_REPLACED);
    }
}

static void MapSparse(unsigned long long megabytes) {
    const size_t size = (size_t)megabytes << 20;
    unsigned char* sparse = MapAt((unsigned long)HELPER_SPARSE_BASE, size, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    const size_t touched = size < HELPER_SPARSE_TOUCHED ? size : HELPER_SPARSE_TOUCHED;
    for (size_t at = 0; at < touched; at += HELPER_PAGE_SIZE) {
        memset(sparse + at, (int)(at / HELPER_PAGE_SIZE % 251 + 1), HELPER_PAGE_SIZE);
        memcpy(sparse + at, g_searchText, HELPER_SEARCH_TEXT_SIZE);
    }
}

static void WriteBig(void) {
    static unsigned char round;
    ++round;
    for (size_t at = 0; at < s_bigSize;
         at += (size_t)HELPER_SNAPSHOT_WRITE_EVERY * HELPER_PAGE_SIZE) {
        s_big[at + 8] = round;
    }
}

/* The helper's own command line, for "exec". */
static char** s_argv;

/* Answers the fixture's commands, one a line, until standard input closes. */
static int TakeCommands(void) {
    char line[64];
    size_t used = 0;
    for (;;) {
        char c;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) {
            return 0;
        }
        if (got < 0) {
            if (g_touchWatched) {
                g_touchWatched = 0;
                TouchWatched();
            }
            continue;
        }
        if (c != '\n') {
            if (used + 1 < sizeof line) {
                line[used++] = c;
            }
            continue;
        }
        line[used] = '\0';
        used = 0;
        if (strcmp(line, "change") == 0) {
            MakeChanges();
            fputs("changed\n", stdout);
        } else if (strcmp(line, "write") == 0) {
            WriteBig();
            fputs("written\n", stdout);
        } else if (strcmp(line, "exec") == 0) {
            /* The same program again in the same process: the same layout, new memory. */
            execv("/proc/self/exe", s_argv);
            fputs("exec failed\n", stdout);
        } else {
            fputs("unknown command\n", stdout);
        }
        fflush(stdout);
    }
}

int main(int argc, char** argv) {
    s_argv = argv;
    if (sysconf(_SC_PAGESIZE) != HELPER_PAGE_SIZE) {
        fprintf(stderr, "memscape_test_helper: the layout needs %u-byte pages\n", HELPER_PAGE_SIZE);
        return 1;
    }
    /* Under Yama's ptrace scope 1 only a process's ancestors may read its memory, and the
     * suites start the program beside the helper, not above it: the helper lets every
     * process of its user read it, as it would be read anywhere else. Without Yama the call
     * fails and nothing changes. */
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    if (argc > 2 && strcmp(argv[1], "--only-mappings") == 0) {
        MapOnlyMany(strtoul(argv[2], NULL, 10));
        return WaitForEnd(0);
    }
    const char* path = NULL;
    int residency = 0;
    int gigabyte = 0;
    int frames = 0;
    int snapshotArea = 0;
    unsigned long long snapshotMegabytes = 0;
    unsigned long many = 0;
    unsigned long long searchMegabytes = 0;
    unsigned long long sparseMegabytes = 0;
    unsigned long long pastFileMegabytes = 0;
    const char* elfCopy = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--elf-copy") == 0 && i + 1 < argc) {
            elfCopy = argv[++i];
        } else if (strcmp(argv[i], "--mappings") == 0 && i + 1 < argc) {
            many = strtoul(argv[++i], NULL, 10);
        } else if (strcmp(argv[i], "--snapshot-area") == 0 && i + 1 < argc) {
            snapshotArea = 1;
            snapshotMegabytes = strtoull(argv[++i], NULL, 10);
            if (snapshotMegabytes > 4096 || (snapshotMegabytes != 0 && sizeof(void*) < 8)) {
                fprintf(stderr, "memscape_test_helper: --snapshot-area takes 0 to 4096 (MB), "
                                "more than 0 in the 64-bit helper only\n");
                return 1;
            }
        } else if (strcmp(argv[i], "--search-region") == 0 && i + 1 < argc) {
            searchMegabytes = strtoull(argv[++i], NULL, 10);
            if (searchMegabytes < 1 || searchMegabytes > 1024 || sizeof(void*) < 8) {
                fprintf(stderr, "memscape_test_helper: --search-region takes 1 to 1024 (MB), "
                                "64-bit only\n");
                return 1;
            }
        } else if ((strcmp(argv[i], "--sparse") == 0 || strcmp(argv[i], "--past-file") == 0) &&
                   i + 1 < argc) {
            const int sparse = strcmp(argv[i], "--sparse") == 0;
            const unsigned long long megabytes = strtoull(argv[++i], NULL, 10);
            if (megabytes < 1 || megabytes > (1ull << 20) || sizeof(void*) < 8) {
                fprintf(stderr, "memscape_test_helper: %s takes 1 to 1048576 (MB), 64-bit only\n",
                        sparse ? "--sparse" : "--past-file");
                return 1;
            }
            *(sparse ? &sparseMegabytes : &pastFileMegabytes) = megabytes;
        } else if (strcmp(argv[i], "--residency") == 0) {
            residency = 1;
        } else if (strcmp(argv[i], "--gigabyte") == 0) {
            gigabyte = 1;
        } else if (strcmp(argv[i], "--frames") == 0) {
            frames = 1;
        } else if (path == NULL) {
            path = argv[i];
        }
    }
    char tempPath[4096] = "";
    const int fd = CreateFile(path, tempPath, sizeof tempPath);

    for (unsigned index = 0; index < HELPER_REGION_COUNT; ++index) {
        if (!kHelperRegions[index].wideOnly || sizeof(void*) >= 8) {
            MapRegion(index, kHelperRegions[index].address, fd, HelperByte);
        }
    }
    if (sizeof(void*) >= 8) {
        const unsigned last = HELPER_REGION_COUNT - 1;
        unsigned char* above = MapAt((unsigned long)HELPER_ABOVE_4GB, HELPER_PAGE_SIZE,
                                     PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        for (unsigned i = 0; i < HELPER_PAGE_SIZE; ++i) {
            above[i] = HelperByte(last, kHelperRegions[last].pages * HELPER_PAGE_SIZE + i);
        }
        for (unsigned index = 0; index < HELPER_REGION_COUNT; ++index) {
            if (!kHelperRegions[index].wideOnly) {
                MapRegion(index,
                          (unsigned long)(HELPER_HIGH_WINDOW + kHelperRegions[index].address), fd,
                          HelperHighByte);
            }
        }
        const size_t size =
            (size_t)(HELPER_STRADDLE_PAGES_BELOW + HELPER_STRADDLE_PAGES_ABOVE) * HELPER_PAGE_SIZE;
        Fill(HELPER_STRADDLE_INDEX,
             MapAt((unsigned long)HELPER_STRADDLE_ADDRESS, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0),
             size, HelperByte);
    }
    if (searchMegabytes != 0) {
        MapSearchRegions(searchMegabytes);
    }
    if (residency) {
        MapResidency(fd);
    }
    if (sparseMegabytes != 0) {
        MapSparse(sparseMegabytes);
    }
    if (pastFileMegabytes != 0) {
        MapAt((unsigned long)HELPER_PAST_FILE_BASE, (size_t)pastFileMegabytes << 20, PROT_READ,
              MAP_SHARED, fd, 0);
    }
    if (gigabyte) {
        MapGigabyte();
    }
    if (frames) {
        MapFrames();
    }
    if (snapshotArea) {
        MapSnapshotArea(snapshotMegabytes, fd);
    }
    if (many != 0) {
        MapManyAndHeld(many);
    }
    if (elfCopy != NULL) {
        MapElfCopy(elfCopy);
    }
    close(fd);
    if (tempPath[0] != '\0') {
        unlink(tempPath);
    }

    return WaitForEnd(snapshotArea);
}
