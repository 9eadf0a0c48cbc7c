// The process services over core files: one process for each core added, by the process id
// it was added with. What a live process would be asked and a core cannot tell (its sizes,
// its residency, signals) is refused with ENODATA.
#pragma once

#include "platform/process/core_file.h"
#include "platform/process/process_services.h"

#include <map>
#include <memory>
#include <mutex>

// Handles of cores carry this bit, which no handle of the Linux services or the fake has.
constexpr std::uintptr_t kCoreHandleTag = std::uintptr_t(1) << 62;

// Bit 62 alone decides: 0x4000000000000001 is a core's handle, while a null handle lacks the bit
// and so counts as a live one.
inline bool IsCoreHandle(HANDLE handle) {
    return (reinterpret_cast<std::uintptr_t>(handle) & kCoreHandleTag) != 0;
}

// Cores are registered under ids chosen by the caller and then reached through handles, each with
// its own state. ReadProcessMemorySpans is not overridden here, so a core's handle gets the base
// class's version of it.
class CoreProcessServices final : public ProcessServices {
public:
    // OpenCoreProcess draws the id from a counter that only goes up, so each core added through it
    // gets a new entry.
    void AddCore(DWORD processId, std::shared_ptr<const CoreFile> core);
    // The caller shares ownership of the core it gets back. DescribeCoreProcess tests for null,
    // because an id can lie in the core range without a core behind it.
    std::shared_ptr<const CoreFile> CoreOf(DWORD processId) const;
    std::vector<DWORD> ProcessIds() const;

    BOOL EnumProcesses(DWORD* processIds, DWORD bufferBytes, DWORD* bytesReturned) override;
    HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId) override;
    BOOL CloseHandle(HANDLE handle) override;
    BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bufferBytes,
                            DWORD* bytesNeeded) override;
    DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size) override;
    // The routing in core_processes.cpp asks the live services for this, as it does for
    // SpawnChildProcess, GetPageFramesProblem, LookupAccountName and QuerySystemMemory. These
    // overrides answer only callers that hold the core services directly.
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
    // A core runs no more: there is nothing to stop (ENOTSUP).
    int HoldProcess(DWORD processId, PROCESS_HOLD* hold) override;
    BOOL ReleaseProcess(PROCESS_HOLD* hold) override;

private:
    // Each handle shares ownership of its core, so the CoreFile object lives as long as any copy
    // of this state does.
    struct Handle {
        std::shared_ptr<const CoreFile> core;
        DWORD rights = 0;
        // Kept per handle and not per core, so two handles on one core can look at different
        // windows.
        ULONGLONG window = 0;
    };
    // A copy of the open handle's state, or nothing.
    std::optional<Handle> Find(HANDLE handle, DWORD rights) const;

    // Mutable so that const members such as CoreOf can lock it. DescribeCoreProcess calls in
    // without the registry's lock, so the tables cannot rely on that one.
    mutable std::mutex m_mutex;
    // The public interface has no call that takes a core out again.
    std::map<DWORD, std::shared_ptr<const CoreFile>> m_cores;
    std::map<std::uintptr_t, Handle> m_handles;
    std::uintptr_t m_next = 1;
};
