#include "inventory/process_table.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr const char* kDataUnavailable = "<Data Unavailable>";
constexpr DWORD kMaxProcesses = 10240;
constexpr DWORD kMaxModules = 10240;
constexpr DWORD kPathBufferSize = 2048;
constexpr DWORD kPageCount = 0x100000;

// Tried in this order; the first is the classic all-access mask, spelled out so
// that it does not follow whatever a header defines today.
constexpr DWORD kOpenRights[] = {
    0x1F0FFF,           PROCESS_CREATE_PROCESS,    PROCESS_CREATE_THREAD,
    PROCESS_DUP_HANDLE, PROCESS_QUERY_INFORMATION, PROCESS_SET_INFORMATION,
    PROCESS_TERMINATE,  PROCESS_VM_OPERATION,      PROCESS_VM_READ,
    PROCESS_VM_WRITE,
};

HANDLE OpenWithFirstGrantedRight(DWORD processId) {
    for (DWORD right : kOpenRights) {
        if (HANDLE handle = OpenProcess(right, FALSE, processId)) {
            return handle;
        }
    }
    return nullptr;
}

// Access bits of a base protection, which is looked up as a whole value.
PageFlags AccessFlags(DWORD baseProtect) {
    switch (baseProtect) {
    case PAGE_READONLY:
        return PF_CAN_READ;
    case PAGE_READWRITE:
        return PF_CAN_READ | PF_CAN_WRITE;
    case PAGE_WRITECOPY:
        return PF_COPY_ON_WRITE;
    case PAGE_EXECUTE:
        return PF_CAN_EXECUTE;
    case PAGE_EXECUTE_READ:
        return PF_CAN_EXECUTE | PF_CAN_READ;
    case PAGE_EXECUTE_READWRITE:
        return PF_CAN_READ | PF_CAN_WRITE | PF_CAN_EXECUTE;
    case PAGE_EXECUTE_WRITECOPY:
        return PF_CAN_EXECUTE | PF_COPY_ON_WRITE;
    default:
        return 0;
    }
}

PageFlags RegionFlags(const MEMORY_BASIC_INFORMATION& region) {
    PageFlags flags = 0;
    switch (region.State) {
    case MEM_COMMIT:
        flags |= PF_COMMITTED;
        break;
    case MEM_RESERVE:
        flags |= PF_RESERVED;
        break;
    case MEM_FREE:
        flags |= PF_FREE;
        break;
    }
    flags |= AccessFlags(region.Protect & ~(PAGE_GUARD | PAGE_NOCACHE));
    if (region.Protect & PAGE_GUARD) {
        flags |= PF_GUARDED;
    }
    if (region.Protect & PAGE_NOCACHE) {
        flags |= PF_NO_CACHE;
    }
    switch (region.Type) {
    case MEM_PRIVATE:
        flags |= PF_PRIVATE;
        break;
    case MEM_MAPPED:
        flags |= PF_MAPPED;
        break;
    case MEM_IMAGE:
        flags |= PF_IMAGE;
        break;
    }
    return flags;
}

char* CopyText(const char* text) {
    const std::size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

void DestroyRow(ProcessEntry& row) {
    if (row.m_modulePaths) {
        for (LONG j = 0; j < row.m_moduleCount; ++j) {
            delete[] row.m_modulePaths[j];
        }
    }
    delete[] row.m_modulePaths;
    delete[] row.m_moduleBases;
    row = ProcessEntry{row.m_processId, 0, nullptr, nullptr};
}

// Lists the modules of one opened process into its row; the row keeps only its id
// when they cannot be listed.
void FillModules(ProcessEntry& row, HANDLE process, HMODULE* moduleBuffer) {
    DWORD bytesNeeded = kMaxModules * sizeof(HMODULE);
    if (!EnumProcessModules(process, moduleBuffer, kMaxModules * sizeof(HMODULE), &bytesNeeded)) {
        return;
    }
    DWORD count = bytesNeeded / sizeof(HMODULE);
    if (count > kMaxModules) {
        count = kMaxModules;
    }
    if (count == 0) {
        return;
    }
    row.m_moduleBases = new (std::nothrow) HMODULE[count];
    row.m_modulePaths = new (std::nothrow) char*[count]();
    if (!row.m_moduleBases || !row.m_modulePaths) {
        DestroyRow(row);
        return;
    }
    row.m_moduleCount = static_cast<LONG>(count);

    char path[kPathBufferSize];
    for (DWORD j = 0; j < count; ++j) {
        std::memset(path, 0, sizeof(path));
        row.m_moduleBases[j] = moduleBuffer[j];
        if (!GetModuleFileNameExA(process, moduleBuffer[j], path, kPathBufferSize)) {
            path[0] = '\0';
        }
        path[kPathBufferSize - 1] = '\0';
        row.m_modulePaths[j] = CopyText(path);
        if (!row.m_modulePaths[j]) {
            DestroyRow(row);
            return;
        }
    }
}

} // namespace

CProcessTable::CProcessTable() : m_processCount(0), m_entries(nullptr) {}

CProcessTable::~CProcessTable() {
    DestroyRows();
}

void CProcessTable::DestroyRows() {
    if (m_entries) {
        for (LONG i = 0; i < m_processCount; ++i) {
            DestroyRow(m_entries[i]);
        }
    }
    delete[] m_entries;
    m_entries = nullptr;
    m_processCount = 0;
}

LONG CProcessTable::Refresh() {
    std::unique_ptr<DWORD[]> ids(new (std::nothrow) DWORD[kMaxProcesses]);
    if (!ids) {
        return -1;
    }
    std::unique_ptr<HMODULE[]> modules(new (std::nothrow) HMODULE[kMaxModules]);
    if (!modules) {
        return -2;
    }
    DWORD bytesReturned = 0;
    if (!EnumProcesses(ids.get(), kMaxProcesses * sizeof(DWORD), &bytesReturned)) {
        return -2;
    }
    DWORD count = bytesReturned / sizeof(DWORD);
    if (count > kMaxProcesses) {
        count = kMaxProcesses;
    }
    // The new rows are obtained before the old ones go, so that a failure here
    // leaves the earlier table in place.
    ProcessEntry* rows = new (std::nothrow) ProcessEntry[count]();
    if (!rows) {
        return -2;
    }
    DestroyRows();
    m_entries = rows;
    m_processCount = static_cast<LONG>(count);

    for (DWORD i = 0; i < count; ++i) {
        ProcessEntry& row = m_entries[i];
        row.m_processId = ids[i];
        HANDLE process = OpenWithFirstGrantedRight(row.m_processId);
        if (!process) {
            continue;
        }
        FillModules(row, process, modules.get());
        CloseHandle(process);
    }
    return 0;
}

const ProcessEntry* CProcessTable::GetProcessEntry(LONG process) const {
    if (!m_entries || process < 0 || process >= m_processCount) {
        return nullptr;
    }
    return &m_entries[process];
}

LONG CProcessTable::GetModuleCount(LONG process) const {
    if (!m_entries) {
        return -1;
    }
    if (process < 0 || process >= m_processCount) {
        return -2;
    }
    return m_entries[process].m_moduleCount;
}

const ProcessEntry* CProcessTable::FindModule(LONG process, LONG module) const {
    const ProcessEntry* row = GetProcessEntry(process);
    if (!row || module < 0 || module >= row->m_moduleCount) {
        return nullptr;
    }
    return row;
}

const char* CProcessTable::GetModulePath(LONG process, LONG module) const {
    const ProcessEntry* row = FindModule(process, module);
    return row ? row->m_modulePaths[module] : kDataUnavailable;
}

HMODULE CProcessTable::GetModuleBase(LONG process, LONG module) const {
    const ProcessEntry* row = FindModule(process, module);
    return row ? row->m_moduleBases[module] : 0;
}

DWORD CProcessTable::GetPageSize() const {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

DWORD CProcessTable::GetPageCount() const {
    return kPageCount;
}

LONG CProcessTable::ScanAddressSpace(LONG process, PageFlags* flags) const {
    if (!m_entries) {
        return -1;
    }
    if (process < 0 || process >= m_processCount) {
        return -2;
    }
    const DWORD pageSize = GetPageSize();
    HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, m_entries[process].m_processId);
    if (!handle) {
        return -3;
    }
    const DWORD end = GetPageCount();
    DWORD written = 0;
    DWORD address = 0;
    MEMORY_BASIC_INFORMATION region;
    std::memset(&region, 0, sizeof(region));
    // A page size of 0 would leave nothing to divide by; no walk then.
    while (pageSize != 0) {
        const LPCVOID where = reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address));
        if (!VirtualQueryEx(handle, where, &region, sizeof(region))) {
            break;
        }
        const DWORD pages = region.RegionSize / pageSize;
        // A region of less than a page would never move the write position on.
        if (pages == 0) {
            break;
        }
        const PageFlags word = RegionFlags(region);
        const DWORD stored = pages < end - written ? pages : end - written;
        for (DWORD k = 0; k < stored; ++k) {
            flags[written + k] = word;
        }
        written += stored;
        address += region.RegionSize;
        if (written == end) {
            break;
        }
    }
    CloseHandle(handle);
    return 0;
}

LONG CProcessTable::ReadDword(LONG process, DWORD address, BYTE out[4]) const {
    if (!m_entries) {
        return -1;
    }
    if (process < 0 || process >= m_processCount) {
        return -2;
    }
    HANDLE handle = OpenProcess(PROCESS_VM_READ, FALSE, m_entries[process].m_processId);
    if (!handle) {
        return -3;
    }
    SIZE_T bytesRead = 0;
    const BOOL ok =
        ReadProcessMemory(handle, reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address)),
                          out, 4, &bytesRead);
    CloseHandle(handle);
    if (!ok) {
        return -4;
    }
    return bytesRead == 4 ? 0 : -5;
}
