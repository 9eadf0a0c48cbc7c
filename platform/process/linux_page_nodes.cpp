/*
 * Calls move_pages as a raw system call and gives up at once where the headers do not define it.
 */
#include "platform/process/linux_page_nodes.h"

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

bool QueryPageNodes(pid_t pid, const std::uint64_t* addresses, std::size_t count, int* status) {
#ifdef SYS_move_pages
    // An empty request succeeds without asking; a count of 257 fails here, before it could overrun
    // the 256 slots of pages.
    if (count == 0 || count > kPageNodesPerCall) {
        return count == 0;
    }
    void* pages[kPageNodesPerCall];
    for (std::size_t i = 0; i < count; ++i) {
        pages[i] = reinterpret_cast<void*>(static_cast<std::uintptr_t>(addresses[i]));
    }
    for (;;) {
        const long done = ::syscall(SYS_move_pages, pid, count, pages, nullptr, status, 0);
        if (done == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
#else
    (void)pid, (void)addresses, (void)count, (void)status;
    return false;
#endif
}
