// The inventory of the machine's processes and their modules, and the operations
// that look into one process's memory.
#pragma once

#include "inventory/address_scan.h"
#include "inventory/address_windows.h"
#include "inventory/page_flags.h"
#include "platform/process/address_symbols.h"
#include "platform/process/page_frames.h"
#include "platform/process/process_api.h"

#include <mutex>
#include <string>
#include <vector>

// What a reading of page frames found besides the frames: why their flags and counts are
// missing (ACCESS_PROBLEM_NONE when they are not), and whether the nodes were read.
struct PageFramesFound {
    PROCESS_ACCESS_PROBLEM problem;
    bool nodes = false;
    DWORD what = 0; // what was asked: PAGE_FRAME_FLAGS, _COUNTS, _NODES
};

// One reading of a process through a window, made apart from any table (so on any thread):
// the scan as CProcessTable::ScanAddressSpace makes it, and where each page lives.
struct WindowReading {
    AddressScan scan;
    LONG scanCode = 0;
    std::vector<BYTE> residency;
    LONG residencyCode = 0;
    std::string residencyWhy;
    // Asked of the reading (0: none): the frames of the pages, as ReadFrames gives them, read
    // in place of the residency, which then comes from them.
    DWORD framesWhat = 0;
    std::vector<PAGE_FRAME> frames;
    PageFramesFound framesFound;
    // The process could not be queried, or had no mapping left at all: it has ended.
    bool ended = false;
};

// One process: its id and the modules it has loaded, the executable first.
struct ProcessEntry {
    DWORD m_processId;
    LONG m_moduleCount;
    HMODULE* m_moduleBases; // m_moduleCount load addresses, or null
    char** m_modulePaths;   // m_moduleCount texts ("" when unknown), or null
};

class CProcessTable {
public:
    CProcessTable();
    virtual ~CProcessTable();
    CProcessTable(const CProcessTable&) = delete;
    CProcessTable& operator=(const CProcessTable&) = delete;

    // Takes the process list anew: 0, or -1/-2 when nothing changed.
    LONG Refresh();
    // The same, of the one process with that id: its row alone, or no rows when no such
    // process runs.
    LONG RefreshOne(DWORD processId);

    LONG GetModuleCount(LONG process) const;
    // Never null: "<Data Unavailable>" for an unknown process or module. Valid until
    // the next Refresh.
    const char* GetModulePath(LONG process, LONG module) const;
    HMODULE GetModuleBase(LONG process, LONG module) const;
    const ProcessEntry* GetProcessEntry(LONG process) const;
    // The row of the process with that id, or -1 when the table has none.
    LONG FindProcessRow(DWORD processId) const;

    DWORD GetPageSize() const;
    // The pages of the 4 GB view; virtual so that a table may describe a smaller
    // space (the map's tests lay out odd page counts this way).
    virtual DWORD GetPageCount() const;
    // Fills flags (GetPageCount() words) from the process's address space, as seen through
    // the address window.
    LONG ScanAddressSpace(LONG process, PageFlags* flags) const;
    // The same scan, into scan's words (made GetPageCount() long when they are fewer), with
    // the walk, every mapping of the process and its name as the same reading of its mappings
    // gives them, the window, and why nothing could be shown. The codes are the same; scan
    // keeps nothing of an earlier scan but the words that the walk does not reach.
    LONG ScanAddressSpace(LONG process, AddressScan* scan) const;
    // Reads the 4 bytes at address, an offset in the address window, into out.
    LONG ReadDword(LONG process, DWORD address, BYTE out[4]) const;
    // Reads size bytes at address (an offset in the window) into out in one read, as far as
    // they can be read: *read is how many (from the start). The codes of ReadDword; 0 when
    // some were read.
    LONG ReadBytes(LONG process, DWORD address, BYTE* out, DWORD size, DWORD* read) const;

    // Where each page of the window lives (GetPageCount() values, PAGE_RESIDENCY_*): the pages
    // of committed mappings as the process's pagemap says, PAGE_RESIDENCY_UNKNOWN for every
    // other page. 0, or -1/-2 for no such row, -3 when the process refuses to be queried, -4
    // when its mappings cannot be read, -5 when its pagemap cannot be read whole; why (when
    // not null) then says why in words.
    LONG ReadResidency(LONG process, BYTE* residency, std::string* why = nullptr) const;

    // The frames of the window's pages (GetPageCount() records) as QueryPageFrames gives them
    // (what it asks for), over the committed mappings; every other page left unknown. The
    // codes of ReadResidency; *found says what is missing.
    LONG ReadFrames(LONG process, DWORD what, PAGE_FRAME* frames, PageFramesFound* found,
                    std::string* why = nullptr) const;
    // The same without a table: count pages of the process's window at base window.
    static LONG ReadWindowFrames(DWORD processId, ULONGLONG window, DWORD count, DWORD what,
                                 PAGE_FRAME* frames, PageFramesFound* found, std::string* why);

    // Scans the process through the window (pageCount pages) and reads its residency, as
    // ScanAddressSpace and ReadResidency do, without a table; a watch does so off the window
    // thread. scanCode -3 when the process cannot be queried (it has ended, say).
    static void ReadWindow(DWORD processId, ULONGLONG window, DWORD pageCount,
                           WindowReading* reading);

    // The bases of the 4 GB-aligned windows of the process's address space that hold a
    // mapping, rising (none for a process without mappings): 0, or the codes of
    // ScanAddressSpace with bases left empty.
    LONG ListAddressWindows(LONG process, std::vector<ULONGLONG>* bases) const;
    // The same windows, each with a summary of what it holds, from one listing of the
    // process's regions; windows left empty on failure.
    LONG DescribeAddressWindows(LONG process, std::vector<AddressWindow>* windows) const;
    // The windows of the row's process from its regions as listed already (a scan's), with
    // no further reading of the process: 0, or -1/-2 for no such row (windows left empty).
    LONG DescribeAddressWindows(LONG process, const RegionList& regions,
                                std::vector<AddressWindow>* windows) const;
    // The window that ScanAddressSpace and ReadDword look through, by its base (a base inside
    // a window stands for that window's); 0, the lowest, at first. Kept across Refresh.
    void SetAddressWindow(ULONGLONG base);
    // The window a process is first shown through: the lowest one that holds a mapping
    // (window 0 whenever it holds one), 0 when nothing can be listed.
    ULONGLONG DefaultAddressWindow(LONG process) const;
    ULONGLONG GetAddressWindow() const;

    // Every mapping of the row's process, over its whole address space (not one window),
    // classified: 0, or -1/-2 for no such row, -3 when the process refuses to be queried,
    // -4 when its mappings cannot be read.
    LONG ListRegions(LONG process, RegionList* list) const;
    // The same regions with their sizes read now (the kernel walks the process's page tables
    // for them: only when they are shown). When the regions can be listed but their sizes
    // cannot, returns 0 with the regions unsized and the reason, an errno value, in
    // *sizesError (0 when the sizes were read).
    LONG ListRegionsWithSizes(LONG process, RegionList* list, int* sizesError) const;
    // Gives the regions of the list (the row's process's, as listed) the bytes of their pages on
    // each of the kernel's lists, read now: 0, with *problem saying why where the frames cannot
    // be read (the regions then stay unlisted); or the codes of ListRegions.
    LONG ReadRegionLists(LONG process, RegionList* list, PROCESS_ACCESS_PROBLEM* problem) const;

    // The symbol service of the row's process, from these mappings of it (a scan's) or,
    // without them, from its mappings as they are now: null, with code -1/-2 for no such row
    // or -3 when the process refuses to be queried and read.
    std::shared_ptr<ProcessSymbols> OpenSymbols(LONG process, LONG* code,
                                                const RegionList* mappings = nullptr) const;

    // Why the row's modules could not be listed, as Refresh found it: Cause
    // ACCESS_PROBLEM_NONE for a row that lists them, for one whose memory could be read all
    // the same, and for an unknown row. Valid until the next Refresh.
    const PROCESS_ACCESS_PROBLEM& GetAccessProblem(LONG process) const;
    // Why the 4 bytes at address (an offset in the address window) cannot be read now, by
    // the process's cause or the page's: 0, or -1/-2 for no such row.
    LONG ExplainRead(LONG process, DWORD address, PROCESS_ACCESS_PROBLEM* problem) const;

    LONG m_processCount;

private:
    // Opens the row's process with the one right, or null; -1/-2 in code when the table has
    // no such row, -3 when the process refuses.
    HANDLE OpenRow(LONG process, DWORD right, LONG* code) const;
    // Returns the module's row when process and module name one, else null.
    const ProcessEntry* FindModule(LONG process, LONG module) const;
    void DestroyRows();
    // Refresh, of every process or only of *only.
    LONG TakeList(const DWORD* only);

    // One read of the row's process, through the handle kept from the last one of it
    // (opening one costs more than a page's read); the codes of ReadDword.
    LONG ReadOnce(LONG process, DWORD address, BYTE* out, DWORD size, SIZE_T* read) const;
    // With m_readingMutex held: the kept handles closed and a reading one opened for the
    // process (false when it refuses reads); whether the kept one still holds its process.
    bool OpenKept(DWORD processId) const;
    bool KeptHolds() const;

    ProcessEntry* m_entries;
    ULONGLONG m_window = 0;
    // The handle of the last one-off read, with its process, and the query handle that
    // explains that process's refusals; both are dropped together.
    mutable std::mutex m_readingMutex;
    mutable HANDLE m_reading = nullptr;
    mutable HANDLE m_explaining = nullptr;
    mutable DWORD m_readingProcess = 0;
    // One per row, filled by Refresh.
    std::vector<PROCESS_ACCESS_PROBLEM> m_problems;
};
