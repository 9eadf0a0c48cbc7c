/* A process with a known address space for the tests: maps the regions of helper_layout.h,
 * fills the readable ones with known bytes, says "ready" and waits until its standard input
 * closes. Usage: memscape_test_helper [--search-region MB] [file | --mappings N]; the file
 * backing the file regions is created at that path and kept, or else created as a temporary
 * file and removed once mapped. --search-region maps the regions that searches look in
 * (64-bit only); with --mappings the helper maps many small mappings more (see
 * helper_layout.h). memscape_test_helper --only-mappings N maps nothing of the layout, but N
 * separate one-page mappings wherever the kernel puts them (every one touched), so that
 * nothing of it lies below 4 GB in a 64-bit process. */
#define _GNU_SOURCE
#include "helper_layout.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

static void Fail(const char* what, unsigned long address) {
    fprintf(stderr, "memscape_test_helper: %s at 0x%lx: %s\n", what, address, strerror(errno));
    exit(1);
}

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
        memcpy(big + HelperSearchHitOffset(k, size), HELPER_SEARCH_TEXT, HELPER_SEARCH_TEXT_SIZE);
    }

    unsigned char* pair =
        MapAt((unsigned long)HELPER_SEARCH_PAIR, 2 * HELPER_PAGE_SIZE, readWrite, anonymous, -1, 0);
    memset(pair, 0, 2 * HELPER_PAGE_SIZE);
    memcpy(pair + (HELPER_SEARCH_STRADDLE - HELPER_SEARCH_PAIR), HELPER_SEARCH_TEXT,
           HELPER_SEARCH_TEXT_SIZE);
    Protect((unsigned long)HELPER_SEARCH_PAIR + HELPER_PAGE_SIZE, HELPER_PAGE_SIZE, PROT_READ);

    const unsigned long long hidden[2] = {HELPER_SEARCH_NO_ACCESS, HELPER_SEARCH_EXECUTE_ONLY};
    const int protection[2] = {PROT_NONE, PROT_EXEC};
    for (int i = 0; i < 2; ++i) {
        unsigned char* page =
            MapAt((unsigned long)hidden[i], HELPER_PAGE_SIZE, readWrite, anonymous, -1, 0);
        memcpy(page, HELPER_SEARCH_TEXT, HELPER_SEARCH_TEXT_SIZE);
        Protect((unsigned long)hidden[i], HELPER_PAGE_SIZE, protection[i]);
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

static int WaitForEnd(void) {
    fputs("ready\n", stdout);
    fflush(stdout);

    char sink[256];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, sink, sizeof sink);
        if (got == 0 || (got < 0 && errno != EINTR)) {
            return 0;
        }
    }
}

int main(int argc, char** argv) {
    if (sysconf(_SC_PAGESIZE) != HELPER_PAGE_SIZE) {
        fprintf(stderr, "memscape_test_helper: the layout needs %u-byte pages\n", HELPER_PAGE_SIZE);
        return 1;
    }
    if (argc > 2 && strcmp(argv[1], "--only-mappings") == 0) {
        MapOnlyMany(strtoul(argv[2], NULL, 10));
        return WaitForEnd();
    }
    unsigned long long searchMegabytes = 0;
    if (argc > 2 && strcmp(argv[1], "--search-region") == 0) {
        searchMegabytes = strtoull(argv[2], NULL, 10);
        if (searchMegabytes < 1 || searchMegabytes > 1024 || sizeof(void*) < 8) {
            fprintf(stderr, "memscape_test_helper: --search-region takes 1 to 1024 (MB), "
                            "64-bit only\n");
            return 1;
        }
        argc -= 2;
        argv += 2;
    }
    char tempPath[4096] = "";
    const int many = argc > 2 && strcmp(argv[1], "--mappings") == 0;
    const int fd = CreateFile(argc > 1 && !many ? argv[1] : NULL, tempPath, sizeof tempPath);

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
    if (many) {
        MapManyAndHeld(strtoul(argv[2], NULL, 10));
    }
    close(fd);
    if (tempPath[0] != '\0') {
        unlink(tempPath);
    }

    return WaitForEnd();
}
