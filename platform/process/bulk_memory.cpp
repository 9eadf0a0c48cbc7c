/*
 * Hands out whole pages of anonymous memory and holds returned blocks for reuse. The constructor
 * first looks for a kept block of exactly the rounded-up size and maps new pages only when there
 * is none; Release passes the block to the kept list, which decides whether to hold or unmap it.
 * That list and its byte total are shared between objects under one mutex, while a CBulkMemory
 * itself has no lock.
 */
#include "platform/process/bulk_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

namespace {

// Blocks smaller than this are not kept: a fault or two is all they cost.
constexpr std::size_t kKeptLeast = std::size_t{2} << 20;

// Rounds up to whole pages, which needs a power-of-two page size: with 4096, 5000 becomes 8192 and
// 4096 stays.
std::size_t PageCeil(std::size_t size) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (size + page - 1) & ~(page - 1);
}

struct KeptBlock {
    void* data;
    std::size_t mapped;
};

std::mutex g_keptMutex;
std::deque<KeptBlock> g_kept; // oldest first
// The sum of mapped over g_kept; both change together under g_keptMutex.
std::size_t g_keptBytes = 0;

void* TakeKept(std::size_t mapped) {
    const std::lock_guard lock(g_keptMutex);
    const auto found = std::find_if(g_kept.begin(), g_kept.end(),
                                    [&](const KeptBlock& block) { return block.mapped == mapped; });
    if (found == g_kept.end())
        return nullptr;
    void* data = found->data;
    g_keptBytes -= mapped;
    g_kept.erase(found);
    return data;
}

// Blocks above the cap are unmapped at once, so the loop below ends with room: with 600 MB kept in
// one block, adding 500 MB would pass 1024 MB and drops the old one first.
void Keep(void* data, std::size_t mapped) {
    if (mapped < kKeptLeast || mapped > kKeptBulkBytes) {
        ::munmap(data, mapped);
        return;
    }
    const std::lock_guard lock(g_keptMutex);
    while (g_keptBytes + mapped > kKeptBulkBytes && !g_kept.empty()) {
        ::munmap(g_kept.front().data, g_kept.front().mapped);
        g_keptBytes -= g_kept.front().mapped;
        g_kept.pop_front();
    }
    g_kept.push_back({data, mapped});
    g_keptBytes += mapped;
}

} // namespace

CBulkMemory::CBulkMemory(std::size_t size) {
    if (size == 0)
        return;
    const std::size_t mapped = PageCeil(size);
    void* data = TakeKept(mapped);
    m_fresh = data == nullptr;
    if (data == nullptr) {
        data = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED)
            return;
        // Huge pages: a fault per 2 MB instead of per 4 KB while the values are read in,
        // where the system's setting lets a program ask for them (else the advice is ignored).
        ::madvise(data, mapped, MADV_HUGEPAGE);
    }
    m_data = static_cast<std::uint8_t*>(data);
    m_size = size;
    m_mapped = mapped;
}

CBulkMemory::~CBulkMemory() {
    Release();
}

CBulkMemory::CBulkMemory(CBulkMemory&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0)), m_fresh(std::exchange(other.m_fresh, false)) {}

CBulkMemory& CBulkMemory::operator=(CBulkMemory&& other) noexcept {
    if (this != &other) {
        // The old block must go before its fields are overwritten, or nothing would own it; the
        // self check keeps an object from giving away its own block.
        Release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
        m_fresh = std::exchange(other.m_fresh, false);
    }
    return *this;
}

void CBulkMemory::Release() {
    if (m_data != nullptr)
        Keep(m_data, m_mapped);
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
    m_fresh = false;
}

void FreeKeptBulkMemory() {
    const std::lock_guard lock(g_keptMutex);
    for (const KeptBlock& block : g_kept)
        ::munmap(block.data, block.mapped);
    g_kept.clear();
    g_keptBytes = 0;
}
