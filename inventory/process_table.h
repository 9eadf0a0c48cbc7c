// The inventory of the machine's processes and their modules, and the operations
// that look into one process's memory.
#pragma once

#include "inventory/page_flags.h"
#include "platform/process/process_api.h"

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

    LONG GetModuleCount(LONG process) const;
    // Never null: "<Data Unavailable>" for an unknown process or module. Valid until
    // the next Refresh.
    const char* GetModulePath(LONG process, LONG module) const;
    HMODULE GetModuleBase(LONG process, LONG module) const;
    const ProcessEntry* GetProcessEntry(LONG process) const;

    DWORD GetPageSize() const;
    DWORD GetPageCount() const;
    // Fills flags (GetPageCount() words) from the process's address space.
    LONG ScanAddressSpace(LONG process, PageFlags* flags) const;
    // Reads the 4 bytes at address into out.
    LONG ReadDword(LONG process, DWORD address, BYTE out[4]) const;

    LONG m_processCount;

private:
    // Returns the module's row when process and module name one, else null.
    const ProcessEntry* FindModule(LONG process, LONG module) const;
    void DestroyRows();

    ProcessEntry* m_entries;
};
