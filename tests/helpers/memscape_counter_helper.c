/* A process with one counter that the test moves: maps its page at COUNTER_PAGE, says
 * "ready", then takes commands on standard input, each answered "ok": "add N" and "sub N"
 * (N in decimal), "set M" (the new value exclusive-or COUNTER_MASK, in decimal), "leave"
 * (nothing). Ends when its input closes. */
#define _GNU_SOURCE
#include "counter_layout.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

int main(void) {
    void* page = mmap((void*)(uintptr_t)COUNTER_PAGE, 4096, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (page != (void*)(uintptr_t)COUNTER_PAGE) {
        perror("memscape_counter_helper: mmap");
        return 1;
    }
    volatile uint32_t* counter = (volatile uint32_t*)(uintptr_t)COUNTER_ADDRESS;
    *counter = 0;
    puts("ready");
    fflush(stdout);
    char line[64];
    while (fgets(line, sizeof line, stdin) != NULL) {
        const unsigned long n = strtoul(line + 4, NULL, 10);
        if (strncmp(line, "add ", 4) == 0) {
            *counter += (uint32_t)n;
        } else if (strncmp(line, "sub ", 4) == 0) {
            *counter -= (uint32_t)n;
        } else if (strncmp(line, "set ", 4) == 0) {
            *counter = (uint32_t)n ^ COUNTER_MASK;
        }
        puts("ok");
        fflush(stdout);
    }
    return 0;
}
