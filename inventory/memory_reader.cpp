/*
 * Reads another process through one handle, cutting each request at 4 GB boundaries.
 * ReadProcessMemory gets only the offset within a window, so SetAddressWindow must select that
 * window first. m_window remembers the selection, which spares the call while reads stay in one
 * window.
 */
#include "inventory/memory_reader.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr ULONGLONG kWindowSize = 0x100000000ULL;
}

CMemoryReader::~CMemoryReader() {
    Close();
}

LONG CMemoryReader::Open(const CProcessTable& table, LONG process) {
    Close();
    if (table.m_processCount == 0 || table.GetProcessEntry(0) == nullptr) {
        return -1;
    }
    const ProcessEntry* entry = table.GetProcessEntry(process);
    if (entry == nullptr) {
        return -2;
    }
    return OpenProcessId(entry->m_processId);
}

LONG CMemoryReader::OpenProcessId(DWORD processId) {
    Close();
    m_handle = OpenProcess(PROCESS_VM_READ, FALSE, processId);
    // Must be reset with each new handle, or Read could skip selecting a window that this handle
    // never had.
    m_window = 0;
    return m_handle ? 0 : -3;
}

void CMemoryReader::Close() {
    if (m_handle) {
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
}

SIZE_T CMemoryReader::Read(ULONGLONG address, void* buffer, SIZE_T size) {
    if (!m_handle) {
        return 0;
    }
    auto* bytes = static_cast<BYTE*>(buffer);
    SIZE_T done = 0;
    while (done < size) {
        const ULONGLONG at = address + done;
        if (at < address) {
            break; // past the top of the address space
        }
        const ULONGLONG window = at & ~(kWindowSize - 1);
        if (window != m_window) {
            if (!SetAddressWindow(m_handle, window)) {
                break;
            }
            m_window = window;
        }
        // For at 0xFFFFFFF0 and 32 bytes left, this is 16; the next pass reads the other 16 at
        // offset 0 of window 0x100000000.
        const ULONGLONG inWindow = window + kWindowSize - at;
        const SIZE_T part = static_cast<SIZE_T>(std::min<ULONGLONG>(size - done, inWindow));
        SIZE_T read = 0;
        const BOOL ok = ReadProcessMemory(
            m_handle, reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(at - window)),
            bytes + done, part, &read);
        done += ok ? read : 0;
        if (!ok || read < part) {
            break;
        }
    }
    return done;
}
