/* A process whose memory a test knows: it says "ready", then takes commands on its standard
 * input, one a line, until it closes:
 *   write N   maps N new private pages and writes each (its unique set grows by N pages);
 *             answers "written"
 *   share N   maps N new private pages, writes each, then forks a child that keeps them
 *             shared with this process until this process ends; answers "shared"
 * Its arguments are not read: a test passes a tag of its own to find it and its child by their
 * command line. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

static int WritePages(unsigned long pages) {
    const long size = sysconf(_SC_PAGESIZE);
    if (pages == 0) {
        return 0;
    }
    char* area = mmap(NULL, pages * (unsigned long)size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        return -1;
    }
    for (unsigned long page = 0; page < pages; ++page) {
        area[page * (unsigned long)size] = 1;
    }
    return 0;
}

int main(void) {
    pid_t child = 0;
    char line[64];
    fputs("ready\n", stdout);
    fflush(stdout);
    while (fgets(line, sizeof line, stdin) != NULL) {
        unsigned long pages = 0;
        if (sscanf(line, "write %lu", &pages) == 1) {
            fputs(WritePages(pages) == 0 ? "written\n" : "failed\n", stdout);
        } else if (sscanf(line, "share %lu", &pages) == 1 && child == 0) {
            const pid_t parent = getpid();
            if (WritePages(pages) != 0 || (child = fork()) < 0) {
                fputs("failed\n", stdout);
            } else if (child == 0) {
                /* Ends with its parent, touching nothing meanwhile. */
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent) {
                    _exit(0);
                }
                for (;;) {
                    pause();
                }
            } else {
                fputs("shared\n", stdout);
            }
        } else {
            fputs("unknown\n", stdout);
        }
        fflush(stdout);
    }
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, NULL, 0);
    }
    return 0;
}
