/*
 * Answers the process-service calls from opened core files in place of live processes. AddCore
 * files a core under a process id, and OpenProcess turns that id into a handle that keeps the
 * core, the granted rights and an address window. Calls that look into a process fetch a copy of
 * that record through Find and then work without the lock, as m_mutex guards just the two tables.
 * Several calls take addresses relative to the handle's window, while the run reader and the
 * mapping list use full addresses. What a core does not record, or what needs a running process,
 * is refused with an error or FALSE.
 */
#include "platform/process/core_process_services.h"

#include "platform/process/linux_process_symbols.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Goes through the unsigned pointer type, so a high address is widened with zeros and not with its
// sign.
std::uint64_t Address(LPCVOID address) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
}

// Cuts the name to fit, always ends it with a NUL and returns the length without it: "libfoo.so"
// into 4 bytes gives "lib" and 3. The size must not be 0, or size - 1 wraps; the callers check
// that.
DWORD CopyName(const std::string& name, LPSTR out, DWORD size) {
    const std::size_t copied = std::min<std::size_t>(name.size(), size - 1);
    std::memcpy(out, name.data(), copied);
    out[copied] = '\0';
    return static_cast<DWORD>(copied);
}

// Returns FALSE so that a caller can pass it straight on. Callers whose error lies inside a result
// structure use it only to set that field.
BOOL Refuse(int* error) {
    if (error != nullptr) {
        *error = ENODATA;
    }
    return FALSE;
}

// A core can be queried and read; nothing else can be done to it.
bool Grantable(DWORD rights) {
    constexpr DWORD kLooks =
        PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ;
    // One bit outside the three looks refuses the whole request, as does asking for nothing. Full
    // access is let through by name, and OpenProcess cuts it down to the looks.
    return rights == PROCESS_ALL_ACCESS || (rights != 0 && (rights & ~kLooks) == 0);
}

} // namespace

void CoreProcessServices::AddCore(DWORD processId, std::shared_ptr<const CoreFile> core) {
    const std::lock_guard lock(m_mutex);
    // A second core under the same id takes the place of the first; handles already open keep the
    // one they were opened on.
    m_cores[processId] = std::move(core);
}

std::shared_ptr<const CoreFile> CoreProcessServices::CoreOf(DWORD processId) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_cores.find(processId);
    // Hands out a share of the core, so it stays alive for the caller even if the table entry is
    // replaced after the lock is gone.
    return found != m_cores.end() ? found->second : nullptr;
}

std::vector<DWORD> CoreProcessServices::ProcessIds() const {
    const std::lock_guard lock(m_mutex);
    std::vector<DWORD> ids;
    for (const auto& [id, core] : m_cores) {
        ids.push_back(id);
    }
    return ids;
}

// Returns a copy of the handle's record, or nothing when the handle is unknown or lacks one of the
// rights. The copy shares ownership of the core, so a CloseHandle on another thread cannot end the
// core in the middle of a call. Changes to the copy do not reach the table.
std::optional<CoreProcessServices::Handle> CoreProcessServices::Find(HANDLE handle,
                                                                     DWORD rights) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == m_handles.end() || (found->second.rights & rights) != rights) {
        return std::nullopt;
    }
    return found->second;
}

BOOL CoreProcessServices::EnumProcesses(DWORD* processIds, DWORD bufferBytes,
                                        DWORD* bytesReturned) {
    // A null buffer passes only when its stated size is too small for one id, in which case
    // nothing is written to it.
    if (bytesReturned == nullptr || (processIds == nullptr && bufferBytes >= sizeof(DWORD))) {
        return FALSE;
    }
    const std::vector<DWORD> ids = ProcessIds();
    // Whole ids only: a buffer of 10 bytes takes 2. The size reported is what was written and not
    // what is needed, so a caller whose buffer came back full has to try again with a larger one.
    const std::size_t fit = std::min<std::size_t>(ids.size(), bufferBytes / sizeof(DWORD));
    std::copy_n(ids.begin(), fit, processIds);
    *bytesReturned = static_cast<DWORD>(fit * sizeof(DWORD));
    return TRUE;
}

HANDLE CoreProcessServices::OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
    // CoreOf takes the mutex itself, so it has to run before this method locks it.
    std::shared_ptr<const CoreFile> core = CoreOf(processId);
    if (!core || !Grantable(desiredAccess)) {
        return nullptr;
    }
    // The stored rights are the ones Find tests later, so full access is recorded as just the
    // looks a core can serve.
    const DWORD rights =
        desiredAccess == PROCESS_ALL_ACCESS
            ? PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ
            : desiredAccess;
    const std::lock_guard lock(m_mutex);
    // The counter moves under the lock, so two threads opening at once get different numbers. The
    // new handle starts with its window at 0.
    const std::uintptr_t value = kCoreHandleTag | m_next++;
    m_handles[value] = Handle{std::move(core), rights, 0};
    return reinterpret_cast<HANDLE>(value);
}

BOOL CoreProcessServices::CloseHandle(HANDLE handle) {
    const std::lock_guard lock(m_mutex);
    // Erasing the record lets go of its share of the core. A second close finds nothing and
    // returns FALSE.
    return m_handles.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1 ? TRUE : FALSE;
}

BOOL CoreProcessServices::EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bufferBytes,
                                             DWORD* bytesNeeded) {
    const auto handle = Find(process, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
    if (!handle || bytesNeeded == nullptr ||
        (modules == nullptr && bufferBytes >= sizeof(HMODULE))) {
        return FALSE;
    }
    const std::vector<ModuleInfo>& list = handle->core->Space().Modules();
    // Copies what fits but reports the size of the whole list, so a caller can ask with no buffer
    // first and then allocate.
    const std::size_t fit = std::min<std::size_t>(list.size(), bufferBytes / sizeof(HMODULE));
    for (std::size_t i = 0; i < fit; ++i) {
        modules[i] = list[i].base;
    }
    *bytesNeeded = static_cast<DWORD>(list.size() * sizeof(HMODULE));
    return TRUE;
}

DWORD CoreProcessServices::GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName,
                                                DWORD size) {
    const auto handle = Find(process, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
    if (!handle || fileName == nullptr || size == 0) {
        return 0;
    }
    const std::vector<ModuleInfo>& list = handle->core->Space().Modules();
    // Module 0 stands for the first in the list. With an empty list begin equals end, and the
    // answer is 0 as for an unknown module.
    const auto found =
        module == 0 ? list.begin()
                    : std::find_if(list.begin(), list.end(),
                                   [module](const ModuleInfo& m) { return m.base == module; });
    return found != list.end() ? CopyName(found->path, fileName, size) : 0;
}

void CoreProcessServices::GetSystemInfo(SYSTEM_INFO* info) {
    if (info != nullptr) {
        *info = SYSTEM_INFO{};
        // The call names no process, so the value is fixed; VirtualQueryEx works with the page
        // size of the core itself.
        info->dwPageSize = 4096;
        info->dwAllocationGranularity = 4096;
    }
}

SIZE_T CoreProcessServices::VirtualQueryEx(HANDLE process, LPCVOID address,
                                           MEMORY_BASIC_INFORMATION* buffer, SIZE_T length) {
    const auto handle = Find(process, PROCESS_QUERY_INFORMATION);
    // The address counts from the start of the handle's window, so one at or beyond kWindowSize is
    // refused and the caller has to move the window first.
    if (!handle || buffer == nullptr || length < sizeof(MEMORY_BASIC_INFORMATION) ||
        Address(address) >= kWindowSize) {
        return 0;
    }
    const CoreFile& core = *handle->core;
    // The window is passed along with the offset, and success is reported as the size of the
    // structure, as VirtualQueryEx does on Windows.
    return core.Space().Query(Address(address), core.UserTop(), core.Layout().pageSize, *buffer,
                              handle->window)
               ? sizeof(MEMORY_BASIC_INFORMATION)
               : 0;
}

BOOL CoreProcessServices::ReadProcessMemory(HANDLE process, LPCVOID baseAddress, LPVOID buffer,
                                            SIZE_T size, SIZE_T* bytesRead) {
    // Cleared before the checks, so a failed call does not leave an old count behind.
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    const auto handle = Find(process, PROCESS_VM_READ);
    if (!handle || (buffer == nullptr && size != 0)) {
        return FALSE;
    }
    if (size == 0) {
        return TRUE;
    }
    const std::uint64_t start = handle->window + Address(baseAddress);
    // The end of the window that start lies in; a read stops there. With kWindowSize as W, a start
    // of W + 5 gives an end of 2W, so at most W - 5 bytes are read.
    const std::uint64_t windowEnd = (start / kWindowSize + 1) * kWindowSize;
    const std::size_t done = handle->core->Read(
        start, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, windowEnd - start)));
    if (bytesRead != nullptr) {
        *bytesRead = done;
    }
    // Reading fewer bytes than asked still succeeds, so callers must look at bytesRead. It fails
    // only when the very first byte is not held.
    return done > 0 ? TRUE : FALSE;
}

// Takes a full address and ignores the handle's window. It copies what it can and then describes
// the stretch that stopped it, so that a caller can step over the stretch without probing page by
// page.
BOOL CoreProcessServices::ReadProcessMemoryRun(HANDLE process, ULONGLONG address, LPVOID buffer,
                                               SIZE_T size, ULONGLONG limit, PROCESS_READ* result) {
    const auto handle = Find(process, PROCESS_VM_READ);
    if (!handle || result == nullptr || (buffer == nullptr && size != 0)) {
        return FALSE;
    }
    *result = PROCESS_READ{};
    const CoreFile& core = *handle->core;
    result->Copied = core.Read(address, buffer, size);
    // Everything asked for was copied, so End and Run keep the values of a fresh result. A size of
    // 0 ends here too.
    if (result->Copied == size) {
        return TRUE;
    }
    // The stretch the core does not hold runs to its next held byte, within the mapping (or
    // the gap) where it begins.
    const std::uint64_t from = address + result->Copied;
    const MapsRegion* mapping = core.Space().MappingAt(from);
    std::uint64_t end = limit;
    if (mapping != nullptr) {
        end = std::min<std::uint64_t>(end, mapping->end);
    } else {
        const auto& regions = core.Space().Regions();
        // With no mapping at from, the first region starting above it is where the gap ends; past
        // the last region only limit bounds it.
        const auto next = std::upper_bound(
            regions.begin(), regions.end(), from,
            [](std::uint64_t value, const MapsRegion& region) { return value < region.start; });
        if (next != regions.end()) {
            end = std::min<std::uint64_t>(end, next->start);
        }
    }
    // The nearest bound wins: from 0x3000 in a mapping that ends at 0x8000, with the next held
    // byte at 0x5000 and a limit of 0x10000, the run is 0x2000 bytes.
    if (const auto held = core.NextHeld(from)) {
        end = std::min(end, *held);
    }
    result->End = PROCESS_READ_UNREADABLE;
    // A limit at or below from would make the difference wrap, so the run is then 0.
    result->Run = end > from ? end - from : 0;
    return TRUE;
}

BOOL CoreProcessServices::SetAddressWindow(HANDLE process, ULONGLONG base) {
    // Changes the record in the table itself, which is why Find, with its copy, is not used. A
    // call that has already fetched its copy finishes with the old window.
    const std::lock_guard lock(m_mutex);
    const auto found = m_handles.find(reinterpret_cast<std::uintptr_t>(process));
    // Windows lie side by side from 0, so a base must be a multiple of kWindowSize.
    if (found == m_handles.end() || base % kWindowSize != 0) {
        return FALSE;
    }
    found->second.window = base;
    return TRUE;
}

BOOL CoreProcessServices::EnumAddressWindows(HANDLE process, ULONGLONG* bases, DWORD bufferBytes,
                                             DWORD* bytesNeeded) {
    const auto handle = Find(process, PROCESS_QUERY_INFORMATION);
    if (!handle || bytesNeeded == nullptr ||
        (bases == nullptr && bufferBytes >= sizeof(ULONGLONG))) {
        return FALSE;
    }
    const std::vector<std::uint64_t> windows =
        handle->core->Space().Windows(handle->core->UserTop());
    // As with the modules, the buffer gets what fits, while the size reported covers all windows.
    const std::size_t fit = std::min<std::size_t>(windows.size(), bufferBytes / sizeof(ULONGLONG));
    std::copy_n(windows.begin(), fit, bases);
    *bytesNeeded = static_cast<DWORD>(windows.size() * sizeof(ULONGLONG));
    return TRUE;
}

DWORD CoreProcessServices::GetMappedFileNameA(HANDLE process, LPCVOID address, LPSTR fileName,
                                              DWORD size) {
    const auto handle = Find(process, PROCESS_QUERY_INFORMATION);
    if (!handle || fileName == nullptr || size == 0 || Address(address) >= kWindowSize) {
        return 0;
    }
    // An address at or above the end of user space counts as unmapped here, even if the core lists
    // a mapping there. A mapping with no name gives 0, the same answer as no mapping.
    const std::uint64_t where = handle->window + Address(address);
    const MapsRegion* mapping =
        where < handle->core->UserTop() ? handle->core->Space().MappingAt(where) : nullptr;
    return mapping != nullptr && !mapping->path.empty() ? CopyName(mapping->path, fileName, size)
                                                        : 0;
}

BOOL CoreProcessServices::EnumProcessMappings(HANDLE process,
                                              std::vector<PROCESS_MAPPING>* mappings,
                                              ULONGLONG* userTop) {
    const auto handle = Find(process, PROCESS_QUERY_INFORMATION);
    if (!handle || mappings == nullptr) {
        return FALSE;
    }
    *mappings = handle->core->Space().ProcessMappings();
    // The address space knows the mappings but not which bytes the file holds, so that count is
    // filled in here, in full addresses.
    for (PROCESS_MAPPING& mapping : *mappings) {
        mapping.InCore = handle->core->HeldIn(mapping.Start, mapping.End);
    }
    if (userTop != nullptr) {
        *userTop = handle->core->UserTop();
    }
    return TRUE;
}

BOOL CoreProcessServices::GetProcessAccessProblem(DWORD, PROCESS_ACCESS_PROBLEM* problem) {
    if (problem == nullptr) {
        // There is no access to be denied for a core already open, so each id gets the same
        // answer, and only a missing result pointer fails.
        return FALSE;
    }
    *problem = AccessProblemOf(ACCESS_PROBLEM_NONE);
    return TRUE;
}

BOOL CoreProcessServices::GetPageAccessProblem(HANDLE process, LPCVOID address,
                                               PROCESS_ACCESS_PROBLEM* problem) {
    const auto handle = Find(process, PROCESS_QUERY_INFORMATION);
    if (!handle || problem == nullptr || Address(address) >= kWindowSize) {
        return FALSE;
    }
    const CoreFile& core = *handle->core;
    const std::uint64_t where = handle->window + Address(address);
    // Nothing mapped is an answer and not a failure: the call returns TRUE and names the problem.
    const MapsRegion* mapping = where < core.UserTop() ? core.Space().MappingAt(where) : nullptr;
    if (mapping == nullptr) {
        *problem = AccessProblemOf(ACCESS_PROBLEM_PAGE_UNMAPPED);
        return TRUE;
    }
    // Reading a single byte tells whether the core holds this address. Missing read access is
    // reported ahead of missing bytes, so a page with both has the first as its problem.
    unsigned char byte = 0;
    *problem = AccessProblemOf(!mapping->read                    ? ACCESS_PROBLEM_PAGE_NO_ACCESS
                               : core.Read(where, &byte, 1) == 0 ? ACCESS_PROBLEM_PAGE_NOT_IN_CORE
                                                                 : ACCESS_PROBLEM_NONE);
    // Access and Mapping are set after the assignment above, which replaces the whole structure
    // and would wipe them.
    mapping->AccessText(problem->Access);
    problem->Mapping = mapping->path;
    return TRUE;
}

int CoreProcessServices::SpawnChildProcess(const std::vector<std::string>&, DWORD*) {
    // No child is ever started, so the two calls that follow have none to report on or end.
    return ENOSYS;
}

BOOL CoreProcessServices::GetChildExitCode(DWORD, DWORD*) {
    return FALSE;
}

BOOL CoreProcessServices::TerminateChildProcess(DWORD) {
    return FALSE;
}

BOOL CoreProcessServices::QueryPageResidency(HANDLE, ULONGLONG, DWORD pages, BYTE* residency,
                                             int* error) {
    // Each entry is set even though the call fails, so a caller that reads the array anyway finds
    // "unknown" and not leftover values.
    if (residency != nullptr) {
        std::fill(residency, residency + pages, PAGE_RESIDENCY_UNKNOWN);
    }
    return Refuse(error);
}

// A core records no page frames, as it records no residency.
BOOL CoreProcessServices::QueryPageFrames(HANDLE, ULONGLONG, DWORD pages, DWORD, PAGE_FRAME* frames,
                                          PAGE_FRAME_RESULT* result) {
    if (frames != nullptr) {
        std::fill(frames, frames + pages, PAGE_FRAME());
    }
    if (result != nullptr) {
        *result = PAGE_FRAME_RESULT();
        // Only the error field matters here; the FALSE that Refuse returns is dropped and returned
        // below.
        Refuse(&result->Error);
    }
    return FALSE;
}

BOOL CoreProcessServices::QueryPageListSizes(HANDLE, ULONGLONG, ULONGLONG, PAGE_LIST_SIZES* sizes,
                                             PAGE_FRAME_RESULT* result) {
    // Cleared as in QueryPageFrames, so the sizes read as empty after the refusal.
    if (sizes != nullptr) {
        *sizes = PAGE_LIST_SIZES();
    }
    if (result != nullptr) {
        *result = PAGE_FRAME_RESULT();
        Refuse(&result->Error);
    }
    return FALSE;
}

BOOL CoreProcessServices::GetPageFramesProblem(PROCESS_ACCESS_PROBLEM* problem) {
    if (problem == nullptr) {
        return FALSE;
    }
    *problem = AccessProblemOf(ACCESS_PROBLEM_FRAMES_NOT_RECORDED);
    return TRUE;
}

BOOL CoreProcessServices::QueryMappingSizes(HANDLE, std::vector<PROCESS_MAPPING_SIZES>*,
                                            int* error) {
    return Refuse(error);
}

BOOL CoreProcessServices::QueryProcessSizes(HANDLE, PROCESS_MAPPING_SIZES*, int* error) {
    return Refuse(error);
}

BOOL CoreProcessServices::QueryProcessIdentity(HANDLE process, PROCESS_IDENTITY* identity) {
    // Asks for no right at all: a known handle is enough, whatever it was opened with.
    const auto handle = Find(process, 0);
    if (!handle || identity == nullptr) {
        return FALSE;
    }
    *identity = PROCESS_IDENTITY{};
    const CoreLayout& layout = handle->core->Layout();
    identity->Uid = layout.uid;
    identity->CommandLine = layout.arguments;
    // The kernel keeps 80 characters of the arguments, a space after the last.
    while (!identity->CommandLine.empty() && identity->CommandLine.back() == ' ') {
        identity->CommandLine.pop_back();
    }
    // A text of 79 or 80 characters has filled its field, so more may have followed. The untrimmed
    // text is measured, because the spaces removed above took up room in the field too.
    identity->CommandLineCut = layout.arguments.size() >= 79;
    return TRUE;
}

BOOL CoreProcessServices::LookupAccountName(DWORD, std::string*) {
    return FALSE;
}

BOOL CoreProcessServices::QuerySystemMemory(SYSTEM_MEMORY*) {
    return FALSE;
}

// The hold is emptied even though the call fails, so passing it on to ReleaseProcess is harmless.
// Unlike most pointers here it must not be null.
int CoreProcessServices::HoldProcess(DWORD, PROCESS_HOLD* hold) {
    *hold = {};
    return ENOTSUP;
}

// HoldProcess never holds anything, so releasing has only to empty the record and always succeeds.
BOOL CoreProcessServices::ReleaseProcess(PROCESS_HOLD* hold) {
    *hold = {};
    return TRUE;
}

std::shared_ptr<ProcessSymbols>
CoreProcessServices::OpenProcessSymbols(HANDLE process, const std::vector<PROCESS_MAPPING>*) {
    // Both rights are needed because symbols take the list of regions as well as the bytes. The
    // caller's own mapping list is not used.
    const auto handle = Find(process, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
    if (!handle) {
        return nullptr;
    }
    // The symbols read the core's bytes for as long as they live.
    std::shared_ptr<const CoreFile> core = handle->core;
    // The regions and the reader both work in full addresses, so the handle's window plays no
    // part. Closing the handle does not disturb the symbols, as the reader has its own share of
    // the core.
    return MakeGoneProcessSymbols(core->Space().Regions(),
                                  [core](std::uint64_t address, void* out, std::size_t size) {
                                      return core->Read(address, out, size);
                                  });
}
