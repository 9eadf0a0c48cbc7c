// Reads one process's memory at full 64-bit addresses for a long piece of work (a search,
// a snapshot): the process is opened once for the whole job, and every read goes through
// the same read path as the dump's, with its guards.
#pragma once

#include "inventory/process_table.h"

class CMemoryReader {
public:
    CMemoryReader() = default;
    ~CMemoryReader();
    CMemoryReader(const CMemoryReader&) = delete;
    CMemoryReader& operator=(const CMemoryReader&) = delete;

    // Opens the row's process for reading: 0, or -1/-2 when the table has no such row, -3
    // when the process refuses. A reader that is open already is closed first.
    LONG Open(const CProcessTable& table, LONG process);
    // Opens the process by its id (for tools that take no process list).
    LONG OpenProcessId(DWORD processId);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

    // Reads size bytes at address into buffer and returns how many were read from the
    // start: fewer at the first byte that cannot be read (a gap, a page the process itself
    // cannot read), 0 when nothing could be. Reads that cross a 4 GB boundary are split.
    SIZE_T Read(ULONGLONG address, void* buffer, SIZE_T size);

private:
    HANDLE m_handle = nullptr;
    ULONGLONG m_window = 0;
};
