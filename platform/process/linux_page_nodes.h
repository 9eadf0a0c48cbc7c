// Asking the kernel where pages of a process are, without faulting any in: move_pages with
// no target nodes only reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// The most pages one call asks about.
constexpr std::size_t kPageNodesPerCall = 256;

// The status of each of count pages (full addresses, count at most kPageNodesPerCall) of
// process pid: the memory node of a page in memory, -ENOENT for an absent page, -EFAULT
// outside every mapping and for a page with no memory of its own (the shared zero page, a
// device's pages). False when the kernel does not answer (no such call, or no right to ask).
bool QueryPageNodes(pid_t pid, const std::uint64_t* addresses, std::size_t count, int* status);
