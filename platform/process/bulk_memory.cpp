#include "platform/process/bulk_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace {

std::size_t PageSize() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t PageCeil(std::size_t size) {
    return (size + PageSize() - 1) & ~(PageSize() - 1);
}

} // namespace

CBulkMemory::CBulkMemory(std::size_t size) {
    if (size == 0)
        return;
    const std::size_t mapped = PageCeil(size);
    void* data =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return;
    // Huge pages: a fault per 2 MB instead of per 4 KB while the values are read in, where
    // the system's setting lets a program ask for them (else the advice is ignored).
    ::madvise(data, mapped, MADV_HUGEPAGE);
    m_data = static_cast<std::uint8_t*>(data);
    m_size = size;
    m_mapped = mapped;
}

CBulkMemory::~CBulkMemory() {
    Release();
}

CBulkMemory::CBulkMemory(CBulkMemory&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0)) {}

CBulkMemory& CBulkMemory::operator=(CBulkMemory&& other) noexcept {
    if (this != &other) {
        Release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

void CBulkMemory::Shrink(std::size_t size) {
    if (size >= m_size)
        return;
    const std::size_t keep = PageCeil(size);
    if (keep < m_mapped) {
        ::munmap(m_data + keep, m_mapped - keep);
        m_mapped = keep;
    }
    m_size = size;
    if (m_mapped == 0)
        m_data = nullptr;
}

void CBulkMemory::Release() {
    if (m_data != nullptr)
        ::munmap(m_data, m_mapped);
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}
