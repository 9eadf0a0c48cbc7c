// Memory for many values kept at once (a snapshot of a process's writable memory): fresh
// pages straight from the kernel, in huge pages where it gives them, which read as zeros until
// written, so that zeros the snapshot never writes take no memory.
#pragma once

#include <cstddef>
#include <cstdint>

class CBulkMemory {
public:
    CBulkMemory() = default;
    // size bytes of zeros; empty (Data() null) when the memory cannot be had.
    explicit CBulkMemory(std::size_t size);
    ~CBulkMemory();
    CBulkMemory(CBulkMemory&& other) noexcept;
    CBulkMemory& operator=(CBulkMemory&& other) noexcept;
    CBulkMemory(const CBulkMemory&) = delete;
    CBulkMemory& operator=(const CBulkMemory&) = delete;

    std::uint8_t* Data() { return m_data; }
    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    // Gives back the pages past the first size bytes.
    void Shrink(std::size_t size);

private:
    void Release();
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0;
};
