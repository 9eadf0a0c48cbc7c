// Reads one process's memory at full 64-bit addresses for a long piece of work (a search,
// a snapshot): the process is opened once for the whole job and held by that handle, so that
// the job reads the process it was started on or nothing; every read goes through the one
// read path of the process services, which reads what the process holds as the system call
// reads it and never a page the process has not touched.
#pragma once

#include "inventory/process_table.h"

#include <vector>

// What one read found: the bytes copied, and what follows them.
struct MemoryRead {
    enum class Next {
        Done,       // nothing: all was copied
        Zeros,      // memory the process never touched: zeros, neither read nor copied
        Unreadable, // pages that cannot be read
        Ended,      // the process has ended or runs another program
    };
    SIZE_T copied = 0;
    Next next = Next::Done;
    ULONGLONG run = 0; // Zeros, Unreadable: the bytes alike from the first not copied on
};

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

    // Reads up to size bytes at address into buffer (see ReadProcessMemoryRun): a stretch of
    // untouched or unreadable memory that ends the read is measured up to limit, so that the
    // caller passes over it whole.
    MemoryRead ReadRun(ULONGLONG address, void* buffer, SIZE_T size, ULONGLONG limit);

    // Reads size bytes at address into buffer and returns how many were read from the
    // start: fewer at the first byte that cannot be read (a gap, a page the process itself
    // cannot read), 0 when nothing could be. Untouched memory reads as its zeros.
    SIZE_T Read(ULONGLONG address, void* buffer, SIZE_T size);

    // Reads every span whole (see ReadProcessMemorySpans): the bytes as the process holds
    // them, the zeros of untouched memory (not written where zeroed says the buffers hold
    // zeros already), and each stretch that cannot be read added to unreadable, its bytes not
    // to be used. Runs near one another are read together, at about the cost of one read.
    // False when the process has ended.
    bool ReadSpans(const std::vector<PROCESS_READ_SPAN>& spans, bool zeroed,
                   std::vector<PROCESS_READ_GAP>* unreadable);

    // Whether a read has found that the process has ended (or runs another program).
    bool Ended() const { return m_ended; }

private:
    HANDLE m_handle = nullptr;
    bool m_ended = false;
};
