// Memory for many values kept at once (a snapshot of a process's writable memory): pages
// straight from the kernel, in huge pages where it gives them. Fresh pages read as zeros until
// written, so that zeros a snapshot never writes take no memory. A block given back is kept
// for the next block of its size (one pass of a narrowing from a snapshot takes as many blocks
// of the same sizes as the one before), its pages left for the kernel to take back whenever it
// needs them (MADV_FREE); such a block holds old bytes, and Fresh() says so.
#pragma once

#include <cstddef>
#include <cstdint>

class CBulkMemory {
public:
    CBulkMemory() = default;
    // size bytes; empty (Data() null) when the memory cannot be had.
    explicit CBulkMemory(std::size_t size);
    ~CBulkMemory();
    CBulkMemory(CBulkMemory&& other) noexcept;
    CBulkMemory& operator=(CBulkMemory&& other) noexcept;
    CBulkMemory(const CBulkMemory&) = delete;
    CBulkMemory& operator=(const CBulkMemory&) = delete;

    std::uint8_t* Data() { return m_data; }
    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    // Whether every byte is still 0: fresh from the kernel, never written.
    bool Fresh() const { return m_fresh; }

private:
    void Release();
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0;
    bool m_fresh = false;
};

// The most bytes of blocks kept for reuse; the oldest go first.
constexpr std::size_t kKeptBulkBytes = std::size_t{1} << 30;
// Gives every kept block back to the kernel.
void FreeKeptBulkMemory();
