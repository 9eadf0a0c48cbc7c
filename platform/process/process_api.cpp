/*
 * Routes the process calls to whichever ProcessServices object is current, and builds two of that
 * class's operations out of its other ones. A free function asks CurrentProcessServices on every
 * call, hands its arguments on unchanged and returns the answer as it is, so checking them is the
 * object's affair. The current object is the one last given to SetProcessServices, or the Linux
 * one while that pointer is null. A handle, child or hold obtained from one object goes to
 * whatever is current later, so objects should not be swapped while such things are in use.
 */
#include "platform/process/process_services.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Borrowed, never deleted here: whoever sets it keeps the object alive until it is replaced. Null
// selects the Linux services.
ProcessServices* g_services = nullptr;
// As many processes as a listing of the process table holds.
constexpr DWORD kMaxListedProcesses = 10240;
} // namespace

// Decides by searching a fresh listing. Inside the class the unqualified EnumProcesses is this
// object's own member, not the free function, so the answer comes from this object even when
// another one is current. *listed is written only on success.
BOOL ProcessServices::IsProcessListed(DWORD processId, BOOL* listed) {
    if (listed == nullptr) {
        return FALSE;
    }
    std::vector<DWORD> ids(kMaxListedProcesses);
    DWORD bytes = 0;
    if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) {
        return FALSE;
    }
    // The vector starts out full of zeros, so without this cut process id 0 would be found in the
    // unused tail. With 12 bytes returned, 3 ids stay; the minimum keeps a larger byte count from
    // growing the vector.
    ids.resize(std::min<std::size_t>(bytes / sizeof(DWORD), ids.size()));
    *listed = std::find(ids.begin(), ids.end(), processId) != ids.end() ? TRUE : FALSE;
    return TRUE;
}

// Reads each span as a series of runs: copy what can be read, deal with the stretch that stopped
// the read, go on behind it. For a span at 0x1000 of size 0x3000, a read that copies 0x1000 bytes
// and reports an unreadable run of 0x1000 adds the gap [0x2000, 0x3000), and the next read starts
// at 0x3000. Gaps are appended to what the vector already holds. After FALSE, the buffers and gaps
// filled so far stay as they are.
BOOL ProcessServices::ReadProcessMemorySpans(HANDLE process, const PROCESS_READ_SPAN* spans,
                                             SIZE_T count, BOOL zeroed,
                                             std::vector<PROCESS_READ_GAP>* unreadable) {
    if (unreadable == nullptr || (spans == nullptr && count != 0)) {
        return FALSE;
    }
    for (SIZE_T i = 0; i < count; ++i) {
        const PROCESS_READ_SPAN& span = spans[i];
        auto* into = static_cast<BYTE*>(span.Buffer);
        // Keeps span.Address + size from wrapping past the top of the address space: at
        // 0xFFFFFFFFFFFFF000 a size of 0x2000 is cut to 0xFFF.
        const SIZE_T size =
            static_cast<SIZE_T>(std::min<ULONGLONG>(span.Size, ~0ULL - span.Address));
        SIZE_T done = 0;
        while (done < size) {
            PROCESS_READ read;
            if (!ReadProcessMemoryRun(process, span.Address + done, into + done, size - done,
                                      span.Address + size, &read) ||
                read.End == PROCESS_READ_ENDED) {
                // An ended process fails the whole call, not just this span, since the later spans
                // belong to the same process.
                return FALSE;
            }
            done += read.Copied;
            if (read.End == PROCESS_READ_DONE) {
                break;
            }
            // What follows is alike up to the end of the span at most; a stretch said to be
            // nothing is its first byte, unreadable.
            const auto run = static_cast<SIZE_T>(
                std::clamp<ULONGLONG>(read.Run, 1, static_cast<ULONGLONG>(size - done)));
            // Zeros of length 0 take the other branch, where the single byte that run was raised
            // to is listed as unreadable.
            if (read.End == PROCESS_READ_ZEROS && read.Run != 0) {
                // With zeroed set the caller vouches that its buffers already hold zeros, which
                // saves writing them again.
                if (!zeroed) {
                    std::memset(into + done, 0, run);
                }
            } else {
                // The gap is half-open and in the process's addresses, not offsets into the
                // buffer, whose bytes there are left untouched.
                unreadable->push_back({span.Address + done, span.Address + done + run});
            }
            // Run is at least 1 here, so the loop moves on even when nothing was copied.
            done += run;
        }
    }
    return TRUE;
}

ProcessServices& CurrentProcessServices() {
    return g_services ? *g_services : LinuxProcessServices();
}

// Returns the previous pointer so that a caller can put it back afterwards. That is null when the
// Linux services were in use, and passing null restores them.
ProcessServices* SetProcessServices(ProcessServices* services) {
    ProcessServices* previous = g_services;
    g_services = services;
    return previous;
}

BOOL EnumProcesses(DWORD* processIds, DWORD bufferBytes, DWORD* bytesReturned) {
    return CurrentProcessServices().EnumProcesses(processIds, bufferBytes, bytesReturned);
}

BOOL IsProcessListed(DWORD processId, BOOL* listed) {
    return CurrentProcessServices().IsProcessListed(processId, listed);
}

// The handle has meaning to the services object that issued it, so later calls with it,
// CloseHandle included, must reach the same object.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId) {
    return CurrentProcessServices().OpenProcess(desiredAccess, inheritHandle, processId);
}

BOOL CloseHandle(HANDLE handle) {
    return CurrentProcessServices().CloseHandle(handle);
}

BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bufferBytes, DWORD* bytesNeeded) {
    return CurrentProcessServices().EnumProcessModules(process, modules, bufferBytes, bytesNeeded);
}

DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size) {
    return CurrentProcessServices().GetModuleFileNameExA(process, module, fileName, size);
}

void GetSystemInfo(SYSTEM_INFO* info) {
    CurrentProcessServices().GetSystemInfo(info);
}

SIZE_T VirtualQueryEx(HANDLE process, LPCVOID address, MEMORY_BASIC_INFORMATION* buffer,
                      SIZE_T length) {
    return CurrentProcessServices().VirtualQueryEx(process, address, buffer, length);
}

BOOL ReadProcessMemory(HANDLE process, LPCVOID baseAddress, LPVOID buffer, SIZE_T size,
                       SIZE_T* bytesRead) {
    return CurrentProcessServices().ReadProcessMemory(process, baseAddress, buffer, size,
                                                      bytesRead);
}

BOOL ReadProcessMemoryRun(HANDLE process, ULONGLONG address, LPVOID buffer, SIZE_T size,
                          ULONGLONG limit, PROCESS_READ* result) {
    return CurrentProcessServices().ReadProcessMemoryRun(process, address, buffer, size, limit,
                                                         result);
}

BOOL ReadProcessMemorySpans(HANDLE process, const PROCESS_READ_SPAN* spans, SIZE_T count,
                            BOOL zeroed, std::vector<PROCESS_READ_GAP>* unreadable) {
    return CurrentProcessServices().ReadProcessMemorySpans(process, spans, count, zeroed,
                                                           unreadable);
}

BOOL SetAddressWindow(HANDLE process, ULONGLONG base) {
    return CurrentProcessServices().SetAddressWindow(process, base);
}

BOOL EnumAddressWindows(HANDLE process, ULONGLONG* bases, DWORD bufferBytes, DWORD* bytesNeeded) {
    return CurrentProcessServices().EnumAddressWindows(process, bases, bufferBytes, bytesNeeded);
}

DWORD GetMappedFileNameA(HANDLE process, LPCVOID address, LPSTR fileName, DWORD size) {
    return CurrentProcessServices().GetMappedFileNameA(process, address, fileName, size);
}

BOOL EnumProcessMappings(HANDLE process, std::vector<PROCESS_MAPPING>* mappings,
                         ULONGLONG* userTop) {
    return CurrentProcessServices().EnumProcessMappings(process, mappings, userTop);
}

BOOL GetProcessAccessProblem(DWORD processId, PROCESS_ACCESS_PROBLEM* problem) {
    return CurrentProcessServices().GetProcessAccessProblem(processId, problem);
}

BOOL GetPageAccessProblem(HANDLE process, LPCVOID address, PROCESS_ACCESS_PROBLEM* problem) {
    return CurrentProcessServices().GetPageAccessProblem(process, address, problem);
}

// The id stored in *processId is what GetChildExitCode and TerminateChildProcess take to name the
// child.
int SpawnChildProcess(const std::vector<std::string>& argv, DWORD* processId) {
    return CurrentProcessServices().SpawnChildProcess(argv, processId);
}

BOOL GetChildExitCode(DWORD processId, DWORD* exitCode) {
    return CurrentProcessServices().GetChildExitCode(processId, exitCode);
}

BOOL TerminateChildProcess(DWORD processId) {
    return CurrentProcessServices().TerminateChildProcess(processId);
}

BOOL QueryPageResidency(HANDLE process, ULONGLONG start, DWORD pages, BYTE* residency, int* error) {
    return CurrentProcessServices().QueryPageResidency(process, start, pages, residency, error);
}

BOOL QueryPageFrames(HANDLE process, ULONGLONG start, DWORD pages, DWORD what, PAGE_FRAME* frames,
                     PAGE_FRAME_RESULT* result) {
    return CurrentProcessServices().QueryPageFrames(process, start, pages, what, frames, result);
}

BOOL QueryPageListSizes(HANDLE process, ULONGLONG start, ULONGLONG end, PAGE_LIST_SIZES* sizes,
                        PAGE_FRAME_RESULT* result) {
    return CurrentProcessServices().QueryPageListSizes(process, start, end, sizes, result);
}

BOOL GetPageFramesProblem(PROCESS_ACCESS_PROBLEM* problem) {
    return CurrentProcessServices().GetPageFramesProblem(problem);
}

BOOL QueryMappingSizes(HANDLE process, std::vector<PROCESS_MAPPING_SIZES>* sizes, int* error) {
    return CurrentProcessServices().QueryMappingSizes(process, sizes, error);
}

BOOL QueryProcessSizes(HANDLE process, PROCESS_MAPPING_SIZES* totals, int* error) {
    return CurrentProcessServices().QueryProcessSizes(process, totals, error);
}

std::shared_ptr<ProcessSymbols> OpenProcessSymbols(HANDLE process,
                                                   const std::vector<PROCESS_MAPPING>* mappings) {
    return CurrentProcessServices().OpenProcessSymbols(process, mappings);
}

BOOL QueryProcessIdentity(HANDLE process, PROCESS_IDENTITY* identity) {
    return CurrentProcessServices().QueryProcessIdentity(process, identity);
}

BOOL LookupAccountName(DWORD uid, std::string* name) {
    return CurrentProcessServices().LookupAccountName(uid, name);
}

BOOL QuerySystemMemory(SYSTEM_MEMORY* memory) {
    return CurrentProcessServices().QuerySystemMemory(memory);
}

// The record filled here is the one to give to ReleaseProcess, with the same services object
// current.
int HoldProcess(DWORD processId, PROCESS_HOLD* hold) {
    return CurrentProcessServices().HoldProcess(processId, hold);
}

BOOL ReleaseProcess(PROCESS_HOLD* hold) {
    return CurrentProcessServices().ReleaseProcess(hold);
}
