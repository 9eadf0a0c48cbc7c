#include "inventory/memory_reader.h"

#include <algorithm>
#include <cstring>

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
    m_ended = false;
    return m_handle ? 0 : -3;
}

void CMemoryReader::Close() {
    if (m_handle) {
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
}

MemoryRead CMemoryReader::ReadRun(ULONGLONG address, void* buffer, SIZE_T size, ULONGLONG limit) {
    MemoryRead read;
    if (!m_handle || m_ended) {
        read.next = MemoryRead::Next::Ended;
        return read;
    }
    // Past the top of the address space nothing can be read.
    size = static_cast<SIZE_T>(std::min<ULONGLONG>(size, ~0ULL - address));
    PROCESS_READ result;
    ReadProcessMemoryRun(m_handle, address, buffer, size, limit, &result);
    read.copied = result.Copied;
    read.run = result.Run;
    switch (result.End) {
    case PROCESS_READ_DONE:
        read.next = MemoryRead::Next::Done;
        break;
    case PROCESS_READ_ZEROS:
        read.next = MemoryRead::Next::Zeros;
        break;
    case PROCESS_READ_UNREADABLE:
        read.next = MemoryRead::Next::Unreadable;
        break;
    default:
        read.next = MemoryRead::Next::Ended;
        read.copied = 0;
        m_ended = true;
        break;
    }
    if (read.next != MemoryRead::Next::Done && read.next != MemoryRead::Next::Ended &&
        read.run == 0) {
        read.next = MemoryRead::Next::Unreadable; // nothing said of what follows
        read.run = 1;
    }
    return read;
}

SIZE_T CMemoryReader::Read(ULONGLONG address, void* buffer, SIZE_T size) {
    auto* bytes = static_cast<BYTE*>(buffer);
    SIZE_T done = 0;
    while (done < size) {
        const MemoryRead read = ReadRun(address + done, bytes + done, size - done, address + size);
        done += read.copied;
        if (read.next != MemoryRead::Next::Zeros) {
            break;
        }
        const SIZE_T zeros = static_cast<SIZE_T>(std::min<ULONGLONG>(read.run, size - done));
        std::memset(bytes + done, 0, zeros);
        done += zeros;
    }
    return done;
}

bool CMemoryReader::ReadSpans(const std::vector<PROCESS_READ_SPAN>& spans, bool zeroed,
                              std::vector<PROCESS_READ_GAP>* unreadable) {
    if (!m_handle || m_ended) {
        return false;
    }
    if (!ReadProcessMemorySpans(m_handle, spans.data(), spans.size(), zeroed ? TRUE : FALSE,
                                unreadable)) {
        m_ended = true;
        return false;
    }
    return true;
}
