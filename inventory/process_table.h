// The inventory of the machine's processes and their modules, and the operations
// that look into one process's memory.
#pragma once

#include "inventory/page_flags.h"
#include "platform/process/process_api.h"

#include <string>
#include <vector>

// One 4 GB window of a process's address space that holds a mapping, and what it holds in a
// few words: the executable's file name, the other files' names, "[heap]", "[stack]", at
// most 60 characters, with ", ..." where names were left out ("libc.so.6, ld-linux-x86-64.so.2,
// [stack]"); "anonymous memory" when no mapping there has a name, "" when nothing is mapped
// there (the lowest window of most 64-bit processes).
struct RegionList;

struct AddressWindow {
    ULONGLONG base;
    std::string summary;
};

// A region that a scan walked: its first offset in the window, its mapping's name, and the
// word of each of its pages.
struct ScannedRegion {
    ULONGLONG offset;
    std::string name;
    PageFlags word = 0;
};

// One reading of a process through a window, made apart from any table (so on any thread):
// the page words, the names of the mappings walked, and where each page lives.
struct WindowReading {
    std::vector<PageFlags> flags;
    std::vector<ScannedRegion> names;
    LONG scanCode = 0;
    std::vector<BYTE> residency;
    LONG residencyCode = 0;
    std::string residencyWhy;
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
    // the address window, and keeps the names of the mappings it walked.
    LONG ScanAddressSpace(LONG process, PageFlags* flags) const;
    // Reads the 4 bytes at address, an offset in the address window, into out.
    LONG ReadDword(LONG process, DWORD address, BYTE out[4]) const;

    // Where each page of the window lives (GetPageCount() values, PAGE_RESIDENCY_*): the pages
    // of committed mappings as the process's pagemap says, PAGE_RESIDENCY_UNKNOWN for every
    // other page. 0, or -1/-2 for no such row, -3 when the process refuses to be queried, -4
    // when its mappings cannot be read, -5 when its pagemap cannot be read whole; why (when
    // not null) then says why in words.
    LONG ReadResidency(LONG process, BYTE* residency, std::string* why = nullptr) const;

    // Scans the process through the window (pageCount pages) and reads its residency, as
    // ScanAddressSpace and ReadResidency do, without a table; a watch does so off the window
    // thread. scanCode -3 when the process cannot be queried (it has ended, say).
    static void ReadWindow(DWORD processId, ULONGLONG window, DWORD pageCount,
                           WindowReading* reading);
    // Takes the mapping names of a reading as those of the last scan.
    void TakeMappingNames(std::vector<ScannedRegion>&& names) const;
    // The regions the last scan walked (or the reading taken since), rising; the last entry
    // marks where the walk ended.
    const std::vector<ScannedRegion>& ScannedRegions() const { return m_scanned; }

    // The bases of the 4 GB-aligned windows of the process's address space that hold a
    // mapping, rising, window 0 always first: 0, or the codes of ScanAddressSpace with
    // bases left {0}.
    LONG ListAddressWindows(LONG process, std::vector<ULONGLONG>* bases) const;
    // The same windows, each with a summary of what it holds; windows left {0, ""} on failure.
    LONG DescribeAddressWindows(LONG process, std::vector<AddressWindow>* windows) const;
    // The window that ScanAddressSpace and ReadDword look through, by its base (a base inside
    // a window stands for that window's); 0, the lowest, at first. Kept across Refresh.
    void SetAddressWindow(ULONGLONG base);
    // The window a process is first shown through: the lowest one that holds a mapping
    // (window 0 whenever it holds one), 0 when nothing can be listed.
    ULONGLONG DefaultAddressWindow(LONG process) const;
    ULONGLONG GetAddressWindow() const;

    // The name of the mapping that held the offset (in the window of the last scan) when the
    // last scan walked it: a file's path, "[heap]", "[stack]", "[vdso]", ...; "" for anonymous
    // memory, a gap, or when nothing was scanned.
    std::string GetMappingName(DWORD offset) const;

    // Every mapping of the row's process, over its whole address space (not one window),
    // classified: 0, or -1/-2 for no such row, -3 when the process refuses to be queried,
    // -4 when its mappings cannot be read.
    LONG ListRegions(LONG process, RegionList* list) const;
    // The same regions with their sizes read now (the kernel walks the process's page tables
    // for them: only when they are shown). When the regions can be listed but their sizes
    // cannot, returns 0 with the regions unsized and the reason, an errno value, in
    // *sizesError (0 when the sizes were read).
    LONG ListRegionsWithSizes(LONG process, RegionList* list, int* sizesError) const;

    // Why the row's modules could not be listed, as Refresh found it: Cause
    // ACCESS_PROBLEM_NONE for a row that lists them, for one whose memory could be read all
    // the same, and for an unknown row. Valid until the next Refresh.
    const PROCESS_ACCESS_PROBLEM& GetAccessProblem(LONG process) const;
    // Why the last scan found nothing to show (its process refused, or has no user space):
    // Cause ACCESS_PROBLEM_NONE when it showed something.
    const PROCESS_ACCESS_PROBLEM& GetScanProblem() const;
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

    ProcessEntry* m_entries;
    ULONGLONG m_window = 0;
    // Rising offsets; the last entry marks where the walk ended.
    mutable std::vector<ScannedRegion> m_scanned;
    // One per row, filled by Refresh.
    std::vector<PROCESS_ACCESS_PROBLEM> m_problems;
    mutable PROCESS_ACCESS_PROBLEM m_scanProblem;
};
