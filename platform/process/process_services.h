// The seam behind the free functions of process_api.h: the Linux implementation
// is installed by default; tests install a fake one.
#pragma once

#include "platform/process/address_symbols.h"
#include "platform/process/page_frames.h"
#include "platform/process/process_api.h"

class ProcessServices {
public:
    virtual ~ProcessServices() = default;

    virtual BOOL EnumProcesses(DWORD* processIds, DWORD bufferBytes, DWORD* bytesReturned) = 0;
    // Whether EnumProcesses would list the process now; FALSE where it would fail. Services
    // that can tell without listing every process say so here.
    virtual BOOL IsProcessListed(DWORD processId, BOOL* listed);
    virtual HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId) = 0;
    virtual BOOL CloseHandle(HANDLE handle) = 0;
    virtual BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bufferBytes,
                                    DWORD* bytesNeeded) = 0;
    virtual DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName,
                                       DWORD size) = 0;
    virtual void GetSystemInfo(SYSTEM_INFO* info) = 0;
    virtual SIZE_T VirtualQueryEx(HANDLE process, LPCVOID address, MEMORY_BASIC_INFORMATION* buffer,
                                  SIZE_T length) = 0;
    virtual BOOL ReadProcessMemory(HANDLE process, LPCVOID baseAddress, LPVOID buffer, SIZE_T size,
                                   SIZE_T* bytesRead) = 0;
    virtual BOOL ReadProcessMemoryRun(HANDLE process, ULONGLONG address, LPVOID buffer, SIZE_T size,
                                      ULONGLONG limit, PROCESS_READ* result) = 0;
    // Reads many spans (see process_api.h). Services that can read them together say so here;
    // the default reads each with ReadProcessMemoryRun.
    virtual BOOL ReadProcessMemorySpans(HANDLE process, const PROCESS_READ_SPAN* spans,
                                        SIZE_T count, BOOL zeroed,
                                        std::vector<PROCESS_READ_GAP>* unreadable);
    virtual BOOL SetAddressWindow(HANDLE process, ULONGLONG base) = 0;
    virtual BOOL EnumAddressWindows(HANDLE process, ULONGLONG* bases, DWORD bufferBytes,
                                    DWORD* bytesNeeded) = 0;
    virtual DWORD GetMappedFileNameA(HANDLE process, LPCVOID address, LPSTR fileName,
                                     DWORD size) = 0;
    virtual BOOL EnumProcessMappings(HANDLE process, std::vector<PROCESS_MAPPING>* mappings,
                                     ULONGLONG* userTop) = 0;
    virtual BOOL GetProcessAccessProblem(DWORD processId, PROCESS_ACCESS_PROBLEM* problem) = 0;
    virtual BOOL GetPageAccessProblem(HANDLE process, LPCVOID address,
                                      PROCESS_ACCESS_PROBLEM* problem) = 0;
    virtual int SpawnChildProcess(const std::vector<std::string>& argv, DWORD* processId) = 0;
    virtual BOOL GetChildExitCode(DWORD processId, DWORD* exitCode) = 0;
    virtual BOOL TerminateChildProcess(DWORD processId) = 0;
    virtual BOOL QueryPageResidency(HANDLE process, ULONGLONG start, DWORD pages, BYTE* residency,
                                    int* error) = 0;
    virtual BOOL QueryPageFrames(HANDLE process, ULONGLONG start, DWORD pages, DWORD what,
                                 PAGE_FRAME* frames, PAGE_FRAME_RESULT* result) = 0;
    virtual BOOL QueryPageListSizes(HANDLE process, ULONGLONG start, ULONGLONG end,
                                    PAGE_LIST_SIZES* sizes, PAGE_FRAME_RESULT* result) = 0;
    virtual BOOL GetPageFramesProblem(PROCESS_ACCESS_PROBLEM* problem) = 0;
    virtual BOOL QueryMappingSizes(HANDLE process, std::vector<PROCESS_MAPPING_SIZES>* sizes,
                                   int* error) = 0;
    virtual BOOL QueryProcessSizes(HANDLE process, PROCESS_MAPPING_SIZES* totals, int* error) = 0;
    virtual std::shared_ptr<ProcessSymbols>
    OpenProcessSymbols(HANDLE process, const std::vector<PROCESS_MAPPING>* mappings) = 0;
    virtual BOOL QueryProcessIdentity(HANDLE process, PROCESS_IDENTITY* identity) = 0;
    virtual BOOL LookupAccountName(DWORD uid, std::string* name) = 0;
    virtual BOOL QuerySystemMemory(SYSTEM_MEMORY* memory) = 0;
    virtual int HoldProcess(DWORD processId, PROCESS_HOLD* hold) = 0;
    virtual BOOL ReleaseProcess(PROCESS_HOLD* hold) = 0;
};

// The Linux implementation over /proc and process_vm_readv.
ProcessServices& LinuxProcessServices();

// The services the free functions use now (the Linux ones unless replaced).
ProcessServices& CurrentProcessServices();

// Installs services (nullptr restores the Linux ones); returns the previous ones.
ProcessServices* SetProcessServices(ProcessServices* services);

// Installs services for the lifetime of the object.
class ScopedProcessServices {
public:
    // Keeps the address, not a copy, so services must outlive this object. The previous pointer is
    // saved by the same call that installs the new one.
    explicit ScopedProcessServices(ProcessServices& services)
        : m_previous(SetProcessServices(&services)) {}
    // Nested scopes must end in reverse order. With A installed and then B, ending B brings back
    // A, and ending A brings back what came before; ending A first would drop B early, and B would
    // later reinstall A.
    ~ScopedProcessServices() { SetProcessServices(m_previous); }
    // A copy would restore the same previous services a second time, undoing whatever had been
    // installed since.
    ScopedProcessServices(const ScopedProcessServices&) = delete;
    ScopedProcessServices& operator=(const ScopedProcessServices&) = delete;

private:
    ProcessServices* m_previous;
};
