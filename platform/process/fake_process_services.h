// Process services that tests configure: which processes exist, which rights
// they grant, their modules, regions and memory, and which calls fail.
#pragma once

#include <mutex>

#include "platform/process/process_services.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct FakeModule {
    HMODULE base = 0;
    std::string path;
    bool pathFails = false;
};

struct FakeProcess {
    DWORD pid = 0;
    // The exact access masks that OpenProcess grants.
    std::set<DWORD> grantedRights;
    bool modulesFail = false;
    std::vector<FakeModule> modules;
    // Queried by address; a query outside every region fails. These are the regions of
    // window 0; windows holds those of the windows above it, by base.
    std::vector<MEMORY_BASIC_INFORMATION> regions;
    std::map<ULONGLONG, std::vector<MEMORY_BASIC_INFORMATION>> windows;
    // Mapping names by (window base, region base).
    std::map<std::pair<ULONGLONG, DWORD>, std::string> names;
    bool windowsFail = false;
    // The whole address space's mappings; when empty, EnumProcessMappings derives them
    // from the regions and names above (every region that is not free).
    std::vector<PROCESS_MAPPING> mappings;
    ULONGLONG userTop = 0; // 0: the end of the highest window above
    // What QueryMappingSizes gives (one entry per mapping, by its start) and
    // QueryProcessSizes gives, and the errno value both fail with when it is not 0.
    std::vector<PROCESS_MAPPING_SIZES> sizes;
    PROCESS_MAPPING_SIZES rollup;
    int sizesError = 0;
    // Readable bytes, by full start address.
    std::map<ULONGLONG, std::vector<BYTE>> memory;
    // Memory never touched, [first, second) by full address: ReadProcessMemoryRun gives its
    // zeros without a read (before any bytes of memory there).
    std::vector<std::pair<ULONGLONG, ULONGLONG>> untouched;
    // Once set, the process has ended for ReadProcessMemory and ReadProcessMemoryRun.
    bool ended = false;
    // Why its memory is refused, as GetProcessAccessProblem tells it. Pages say their own
    // causes from the regions: no read right, no bytes to read, or no region.
    PROCESS_ACCESS_PROBLEM problem;
    // Where pages live, by full page address; a page not listed is not present. With
    // residencyError set, QueryPageResidency fails with that errno value.
    std::map<ULONGLONG, BYTE> residency;
    int residencyError = 0;
    // What the kernel knows of the frames of pages in memory (flags, map count, node), by
    // full page address; the residency comes from the map above, and a page not listed here
    // has flags and count 0 and node 0. QueryPageFrames fails as QueryPageResidency does.
    std::map<ULONGLONG, PAGE_FRAME> frames;
    // Who runs it and its command line, as QueryProcessIdentity gives them (to a handle with
    // the limited query right, which every process listed grants).
    PROCESS_IDENTITY identity;
    // What the symbol service says of each address; when empty, OpenProcessSymbols refuses.
    std::function<ADDRESS_SYMBOL(ULONGLONG)> symbols;
};

class FakeProcessServices final : public ProcessServices {
public:
    bool enumProcessesFails = false;
    DWORD pageSize = 4096;
    std::vector<FakeProcess> processes;
    // Called at the start of every ReadProcessMemory and ReadProcessMemoryRun, on the reading
    // thread: a test can hold
    // a reader on a worker thread there until it has done what it must meanwhile.
    std::function<void()> onRead;
    // Every OpenProcess call, as (process id, right asked for).
    std::vector<std::pair<DWORD, DWORD>> openCalls;
    // Children: every SpawnChildProcess call's arguments; the error it gives (0: it starts
    // the child as spawnPid); the exit status each child has ended with (a child not listed
    // still runs), handed out once; the children sent SIGTERM.
    std::vector<std::vector<std::string>> spawned;
    int spawnError = 0;
    DWORD spawnPid = 0;
    std::map<DWORD, DWORD> childExits;
    std::vector<DWORD> terminated;
    // The accounts LookupAccountName knows, by user id, and what QuerySystemMemory gives
    // (nothing: it fails).
    std::map<DWORD, std::string> accounts;
    // Why no process's frames can be read (GetPageFramesProblem, and QueryPageFrames then
    // gives none); whether the kernel answers where pages are.
    PROCESS_ACCESS_PROBLEM framesProblem;
    bool nodesAnswer = true;
    std::optional<SYSTEM_MEMORY> systemMemory;

    FakeProcess& Add(DWORD pid,
                     std::set<DWORD> rights = {PROCESS_ALL_ACCESS, PROCESS_QUERY_INFORMATION,
                                               PROCESS_VM_READ});
    std::size_t OpenHandleCount() const { return m_live.size(); }

    BOOL EnumProcesses(DWORD* processIds, DWORD bufferBytes, DWORD* bytesReturned) override;
    BOOL IsProcessListed(DWORD processId, BOOL* listed) override;
    HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId) override;
    BOOL CloseHandle(HANDLE handle) override;
    BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bufferBytes,
                            DWORD* bytesNeeded) override;
    DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size) override;
    void GetSystemInfo(SYSTEM_INFO* info) override;
    SIZE_T VirtualQueryEx(HANDLE process, LPCVOID address, MEMORY_BASIC_INFORMATION* buffer,
                          SIZE_T length) override;
    BOOL ReadProcessMemory(HANDLE process, LPCVOID baseAddress, LPVOID buffer, SIZE_T size,
                           SIZE_T* bytesRead) override;
    BOOL ReadProcessMemoryRun(HANDLE process, ULONGLONG address, LPVOID buffer, SIZE_T size,
                              ULONGLONG limit, PROCESS_READ* result) override;
    BOOL SetAddressWindow(HANDLE process, ULONGLONG base) override;
    BOOL EnumAddressWindows(HANDLE process, ULONGLONG* bases, DWORD bufferBytes,
                            DWORD* bytesNeeded) override;
    DWORD GetMappedFileNameA(HANDLE process, LPCVOID address, LPSTR fileName, DWORD size) override;
    BOOL EnumProcessMappings(HANDLE process, std::vector<PROCESS_MAPPING>* mappings,
                             ULONGLONG* userTop) override;
    BOOL GetProcessAccessProblem(DWORD processId, PROCESS_ACCESS_PROBLEM* problem) override;
    BOOL GetPageAccessProblem(HANDLE process, LPCVOID address,
                              PROCESS_ACCESS_PROBLEM* problem) override;
    int SpawnChildProcess(const std::vector<std::string>& argv, DWORD* processId) override;
    BOOL GetChildExitCode(DWORD processId, DWORD* exitCode) override;
    BOOL TerminateChildProcess(DWORD processId) override;
    BOOL QueryPageResidency(HANDLE process, ULONGLONG start, DWORD pages, BYTE* residency,
                            int* error) override;
    BOOL QueryPageFrames(HANDLE process, ULONGLONG start, DWORD pages, DWORD what,
                         PAGE_FRAME* frames, PAGE_FRAME_RESULT* result) override;
    BOOL QueryPageListSizes(HANDLE process, ULONGLONG start, ULONGLONG end, PAGE_LIST_SIZES* sizes,
                            PAGE_FRAME_RESULT* result) override;
    BOOL GetPageFramesProblem(PROCESS_ACCESS_PROBLEM* problem) override;
    BOOL QueryMappingSizes(HANDLE process, std::vector<PROCESS_MAPPING_SIZES>* sizes,
                           int* error) override;
    BOOL QueryProcessSizes(HANDLE process, PROCESS_MAPPING_SIZES* totals, int* error) override;
    BOOL QueryProcessIdentity(HANDLE process, PROCESS_IDENTITY* identity) override;
    BOOL LookupAccountName(DWORD uid, std::string* name) override;
    BOOL QuerySystemMemory(SYSTEM_MEMORY* memory) override;
    std::shared_ptr<ProcessSymbols>
    OpenProcessSymbols(HANDLE process, const std::vector<PROCESS_MAPPING>* mappings) override;

    // Holds: the error HoldProcess gives (0: it holds), the processes held now, and every
    // process held and released, in order, as (pid, true for held / false for released).
    int holdError = 0;
    std::set<DWORD> held;
    std::vector<std::pair<DWORD, bool>> holdCalls;
    int HoldProcess(DWORD processId, PROCESS_HOLD* hold) override;
    BOOL ReleaseProcess(PROCESS_HOLD* hold) override;

    // How often the sizes were asked for, by any process.
    int sizeQueries = 0;

private:
    struct Handle {
        DWORD pid;
        DWORD rights;
        // Region index by base address, made at the first query of the handle.
        std::map<std::uint64_t, std::size_t> regionsByBase;
        bool indexed = false;
        ULONGLONG window = 0;
    };
    // The regions of the handle's window.
    // The region of the handle's window that begins at or below where, found
    // through the handle's index; null when none does.
    static const MEMORY_BASIC_INFORMATION* RegionAt(const FakeProcess& process, Handle& handle,
                                                    std::uint64_t where);
    static const std::vector<MEMORY_BASIC_INFORMATION>& WindowRegions(const FakeProcess& process,
                                                                      const Handle& handle);
    // The process behind a live handle that carries all of the rights, or null.
    FakeProcess* Find(HANDLE handle, DWORD rights);
    // The same for a handle with the query right or the limited one.
    FakeProcess* QueryLimited(HANDLE handle);

    std::set<Handle*> m_live;
    // The services are asked from worker threads as well as the test's own: one call at a
    // time.
    std::recursive_mutex m_mutex;
    std::set<DWORD> m_collected; // children whose end was handed out
    std::vector<std::unique_ptr<Handle>> m_handles;
};
