/*
 * Answers process service calls from tables that a test fills in, and records some of the calls
 * for the test to check. Add creates a process, OpenProcess checks its configured rights and hands
 * out a handle, and Find leads from that handle back to the process on later calls. A handle also
 * carries its address window and an index of that window's regions, which RegionAt builds when
 * first needed and SetAddressWindow drops. The mutex is recursive because QueryPageFrames calls
 * another service while holding it.
 */
#include "platform/process/fake_process_services.h"

#include <mutex>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

namespace {
// Every wanted bit must be granted: a handle opened for PROCESS_VM_READ alone does not pass where
// PROCESS_QUERY_INFORMATION is wanted as well.
bool Carries(DWORD granted, DWORD wanted) {
    return granted == PROCESS_ALL_ACCESS || (granted & wanted) == wanted;
}

// The permissions that /proc/<pid>/maps would print for a region of this protection and type.
void AccessOf(const MEMORY_BASIC_INFORMATION& region, char (&text)[5]) {
    // The access constants tested below lie in the low byte; modifiers such as PAGE_GUARD lie
    // above it and must not disturb the tests.
    const DWORD access = region.Protect & 0xFF;
    const bool read =
        access & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                  PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY);
    const bool write = access & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE |
                                 PAGE_EXECUTE_WRITECOPY);
    const bool execute = access & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                                   PAGE_EXECUTE_WRITECOPY);
    // Copy-on-write counts as writable but stays private. For MEM_MAPPED, PAGE_READWRITE gives
    // "rw-s" and PAGE_WRITECOPY gives "rw-p"; a region of any other type ends in 'p'.
    const bool copyOnWrite = access & (PAGE_WRITECOPY | PAGE_EXECUTE_WRITECOPY);
    text[0] = read ? 'r' : '-';
    text[1] = write ? 'w' : '-';
    text[2] = execute ? 'x' : '-';
    text[3] = region.Type == MEM_MAPPED && !copyOnWrite ? 's' : 'p';
    text[4] = '\0';
}
} // namespace

// The rights are whole access masks as OpenProcess will be asked for them, not single bits to be
// combined. No lock is taken here, so processes are to be added before other threads use the
// services.
FakeProcess& FakeProcessServices::Add(DWORD pid, std::set<DWORD> rights) {
    FakeProcess process;
    process.pid = pid;
    process.grantedRights = std::move(rights);
    processes.push_back(std::move(process));
    return processes.back();
}

BOOL FakeProcessServices::EnumProcesses(DWORD* processIds, DWORD bufferBytes,
                                        DWORD* bytesReturned) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (enumProcessesFails) {
        return FALSE;
    }
    // Only whole ids are written, and the size returned covers just those: five processes and a
    // 14-byte buffer give three ids and 12 bytes. A completely filled buffer is the caller's only
    // hint that there may be more.
    const std::size_t fit = std::min<std::size_t>(processes.size(), bufferBytes / sizeof(DWORD));
    for (std::size_t i = 0; i < fit; ++i) {
        processIds[i] = processes[i].pid;
    }
    *bytesReturned = static_cast<DWORD>(fit * sizeof(DWORD));
    return TRUE;
}

// FALSE means that the question could not be answered, and *listed is then left alone. A process
// marked as ended still counts as listed while it is in the table.
BOOL FakeProcessServices::IsProcessListed(DWORD processId, BOOL* listed) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (enumProcessesFails || listed == nullptr) {
        return FALSE;
    }
    *listed = std::any_of(processes.begin(), processes.end(),
                          [processId](const FakeProcess& p) { return p.pid == processId; });
    return TRUE;
}

HANDLE FakeProcessServices::OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Noted before any check, so refused attempts show up in the record too.
    openCalls.emplace_back(processId, desiredAccess);
    for (const FakeProcess& process : processes) {
        // The mask must match one of the granted ones exactly: a process granted only query and
        // read together refuses read alone. PROCESS_QUERY_LIMITED_INFORMATION is given for any
        // known process.
        if (process.pid == processId && (process.grantedRights.count(desiredAccess) ||
                                         desiredAccess == PROCESS_QUERY_LIMITED_INFORMATION)) {
            m_handles.push_back(
                std::make_unique<Handle>(Handle{processId, desiredAccess, {}, false, 0}));
            // Membership in m_live is what makes a handle open. The object itself stays in
            // m_handles after closing, so its address is not given to a later handle and an old
            // handle cannot pass for a new one.
            m_live.insert(m_handles.back().get());
            return m_handles.back().get();
        }
    }
    return nullptr;
}

BOOL FakeProcessServices::CloseHandle(HANDLE handle) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A second close finds nothing to erase and fails, as does a handle that was never given out.
    return m_live.erase(static_cast<Handle*>(handle)) ? TRUE : FALSE;
}

// The caller must hold the mutex for as long as it uses the result. The process is looked up by id
// on each call, so a handle fails once its process is gone from the table.
FakeProcess* FakeProcessServices::Find(HANDLE handle, DWORD rights) {
    auto* h = static_cast<Handle*>(handle);
    // Membership is tested first because it compares only the pointer's value. A null, closed or
    // foreign handle is thus turned away before its rights would be read.
    if (!m_live.count(h) || !Carries(h->rights, rights)) {
        return nullptr;
    }
    for (FakeProcess& process : processes) {
        if (process.pid == h->pid) {
            return &process;
        }
    }
    return nullptr;
}

BOOL FakeProcessServices::EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bufferBytes,
                                             DWORD* bytesNeeded) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FakeProcess* p = Find(process, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
    if (!p || p->modulesFail) {
        return FALSE;
    }
    // Unlike EnumProcesses, the size reported is what the full list needs: with three modules and
    // room for one, one is written and three are reported, so the caller can come back with a
    // larger buffer.
    const std::size_t fit = std::min<std::size_t>(p->modules.size(), bufferBytes / sizeof(HMODULE));
    for (std::size_t i = 0; i < fit; ++i) {
        modules[i] = p->modules[i].base;
    }
    *bytesNeeded = static_cast<DWORD>(p->modules.size() * sizeof(HMODULE));
    return TRUE;
}

DWORD FakeProcessServices::GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName,
                                                DWORD size) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FakeProcess* p = Find(process, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
    if (!p || size == 0) {
        return 0;
    }
    for (const FakeModule& m : p->modules) {
        if (m.base == module) {
            if (m.pathFails) {
                return 0;
            }
            // One byte is kept for the terminator: "/bin/ls" with size 5 gives "/bin" and returns
            // 4. The check for size 0 above is needed, since size - 1 would wrap around to a huge
            // number.
            const std::size_t length = std::min<std::size_t>(m.path.size(), size - 1);
            std::memcpy(fileName, m.path.data(), length);
            fileName[length] = '\0';
            return static_cast<DWORD>(length);
        }
    }
    return 0;
}

void FakeProcessServices::GetSystemInfo(SYSTEM_INFO* info) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *info = SYSTEM_INFO{};
    // The remaining fields stay zero. QueryPageResidency and QueryPageListSizes divide by
    // pageSize, so it must not be 0.
    info->dwPageSize = pageSize;
}

// Finds the last region that begins at or below the address, without checking that it reaches that
// far; callers test the end themselves. With regions at 0x1000 and 0x5000, 0x4FFF gives the first
// and 0xFFF gives null.
const MEMORY_BASIC_INFORMATION* FakeProcessServices::RegionAt(const FakeProcess& process,
                                                              Handle& handle, std::uint64_t where) {
    const std::vector<MEMORY_BASIC_INFORMATION>& regions = WindowRegions(process, handle);
    // The index is built once per handle and window. Regions added after the first lookup are not
    // in it until SetAddressWindow clears it or a new handle is opened.
    if (!handle.indexed) {
        for (std::size_t i = 0; i < regions.size(); ++i) {
            // emplace keeps the first entry, so of two regions with the same base the one
            // configured first is found.
            handle.regionsByBase.emplace(regions[i].BaseAddress, i);
        }
        handle.indexed = true;
    }
    auto next = handle.regionsByBase.upper_bound(where);
    if (next == handle.regionsByBase.begin()) {
        return nullptr;
    }
    return &regions[std::prev(next)->second];
}

SIZE_T FakeProcessServices::VirtualQueryEx(HANDLE process, LPCVOID address,
                                           MEMORY_BASIC_INFORMATION* buffer, SIZE_T length) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FakeProcess* p = Find(process, PROCESS_QUERY_INFORMATION);
    if (!p || length < sizeof(MEMORY_BASIC_INFORMATION)) {
        return 0;
    }
    const auto where = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
    const MEMORY_BASIC_INFORMATION* found = RegionAt(*p, *static_cast<Handle*>(process), where);
    if (found == nullptr) {
        return 0;
    }
    const MEMORY_BASIC_INFORMATION& region = *found;
    // A region that starts at the address is given as configured, so that tests can
    // hand out records no real system would.
    if (region.BaseAddress == where) {
        *buffer = region;
        return sizeof(*buffer);
    }
    // Computed in 64 bits, because a region at 0xFFFFF000 of size 0x1000 ends at 0x100000000,
    // which would wrap to 0 in a DWORD.
    const std::uint64_t end = std::uint64_t{region.BaseAddress} + region.RegionSize;
    // The address lies in a gap behind the region found; the query fails and does not make up a
    // free region.
    if (where >= end) {
        return 0;
    }
    *buffer = region;
    // The answer begins at the address asked for: for a region at 0x1000 of size 0x3000, asking at
    // 0x2000 gives base 0x2000 and size 0x2000.
    buffer->BaseAddress = static_cast<DWORD>(where);
    buffer->RegionSize = static_cast<DWORD>(end - where);
    return sizeof(*buffer);
}

BOOL FakeProcessServices::ReadProcessMemory(HANDLE process, LPCVOID baseAddress, LPVOID buffer,
                                            SIZE_T size, SIZE_T* bytesRead) {
    if (onRead) {
        onRead();
    }
    // After the hook, which may hold this thread while another uses the services.
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Cleared before the first check that can fail, so the caller sees 0 bytes on every failure.
    if (bytesRead) {
        *bytesRead = 0;
    }
    FakeProcess* p = Find(process, PROCESS_VM_READ);
    if (!p || p->ended) {
        return FALSE;
    }
    // The address is relative to the handle's window, while memory is keyed by full 64-bit
    // addresses.
    const std::uint64_t start =
        static_cast<Handle*>(process)->window + reinterpret_cast<std::uintptr_t>(baseAddress);
    // As the real layer does, a read stops at the end of the window holding its first byte.
    const std::uint64_t windowEnd =
        (start >> 32) + 1 < (1ULL << 32) ? ((start >> 32) + 1) << 32 : ~std::uint64_t{0};
    // From 0x123456000 the window ends at 0x200000000. In the topmost window the next base would
    // not fit in 64 bits, so the largest value takes its place.
    size = static_cast<SIZE_T>(std::min<std::uint64_t>(size, windowEnd - start));
    std::uint64_t at = start;
    SIZE_T copied = 0;
    auto* out = static_cast<BYTE*>(buffer);
    // Copies from block to block while the bytes run on without a hole.
    while (copied < size) {
        // upper_bound gives the first block above the address, so the one before it is the only
        // candidate to hold it, given blocks that do not overlap. With no block before it, the
        // address lies below all memory.
        auto block = p->memory.upper_bound(at);
        if (block == p->memory.begin()) {
            break;
        }
        --block;
        const std::uint64_t offset = at - block->first;
        // The address is past the end of that block: a hole, where the read stops with what it
        // has.
        if (offset >= block->second.size()) {
            break;
        }
        const SIZE_T take = std::min<SIZE_T>(size - copied, block->second.size() - offset);
        std::memcpy(out + copied, block->second.data() + offset, take);
        copied += take;
        at += take;
    }
    if (bytesRead) {
        *bytesRead = copied;
    }
    // A read cut short by a hole succeeds, and only *bytesRead tells how far it came. A read of no
    // bytes fails, also when 0 were asked for.
    return copied > 0 ? TRUE : FALSE;
}

// Takes a full 64-bit address and pays no heed to the handle's window. It copies up to the end or
// to the first stretch it cannot copy, and then reports in result why it stopped and how far that
// stretch runs, still returning TRUE.
BOOL FakeProcessServices::ReadProcessMemoryRun(HANDLE process, ULONGLONG address, LPVOID buffer,
                                               SIZE_T size, ULONGLONG limit, PROCESS_READ* result) {
    if (onRead) {
        onRead();
    }
    // After the hook, which may hold this thread while another uses the services.
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FakeProcess* p = Find(process, PROCESS_VM_READ);
    if (p == nullptr || result == nullptr || (buffer == nullptr && size != 0)) {
        return FALSE;
    }
    *result = PROCESS_READ();
    // FALSE together with PROCESS_READ_ENDED lets a caller tell an ended process from bad
    // arguments, which leave *result as it was.
    if (p->ended) {
        result->End = PROCESS_READ_ENDED;
        return FALSE;
    }
    auto* out = static_cast<BYTE*>(buffer);
    const ULONGLONG end = address + size;
    // A limit below the end of the request is raised to it, so the run length that stop computes
    // cannot go below zero.
    limit = std::max(limit, end);
    ULONGLONG at = address;
    // Copied counts the bytes before the stop, and Run goes from there to the end of the stretch,
    // cut off at limit even where the stretch goes on.
    const auto stop = [&](DWORD how, ULONGLONG runEnd) {
        result->Copied = static_cast<SIZE_T>(at - address);
        result->End = how;
        result->Run = std::min(runEnd, limit) - at;
        return TRUE;
    };
    // Each turn either moves forward or returns: it fills zeros, copies from one block, or stops.
    while (at < end) {
        // The untouched range that holds at, and the lowest that begins above it.
        ULONGLONG nextUntouched = limit;
        bool zeros = false;
        ULONGLONG zerosEnd = 0;
        // The ranges are half-open, so an address equal to last is already outside.
        for (const auto& [first, last] : p->untouched) {
            if (first <= at && at < last) {
                zeros = true;
                zerosEnd = last;
            } else if (first > at) {
                nextUntouched = std::min(nextUntouched, first);
            }
        }
        if (zeros) {
            // Zeros that reach the end of the request are reported and not written. With memory at
            // 0x1000 to 0x2000, untouched pages from 0x2000 to 0x8000, and 0x2000 bytes asked for
            // at 0x1000 with limit 0x10000, Copied is 0x1000 and Run is 0x6000.
            if (zerosEnd >= end) {
                return stop(PROCESS_READ_ZEROS, zerosEnd);
            }
            // Zeros that end inside the request are filled in, so that the copying can go on with
            // what lies behind them.
            std::memset(out + (at - address), 0, zerosEnd - at);
            at = zerosEnd;
            continue;
        }
        auto block = p->memory.upper_bound(at);
        const ULONGLONG nextBlock = block == p->memory.end() ? limit : block->first;
        if (block != p->memory.begin() &&
            at - std::prev(block)->first < std::prev(block)->second.size()) {
            --block;
            const ULONGLONG blockEnd = block->first + block->second.size();
            // Also stops where an untouched range begins, because such a range wins over
            // configured memory at the same addresses.
            const ULONGLONG take = std::min({end, blockEnd, nextUntouched}) - at;
            std::memcpy(out + (at - address), block->second.data() + (at - block->first), take);
            at += take;
            continue;
        }
        // The hole lasts until something known begins: stopped at 0x2000 with the next block at
        // 0x5000, Run is 0x3000 if limit allows it.
        return stop(PROCESS_READ_UNREADABLE, std::min(nextBlock, nextUntouched));
    }
    // End and Run keep the defaults set above. A request for 0 bytes comes straight here and
    // succeeds.
    result->Copied = size;
    return TRUE;
}

const std::vector<MEMORY_BASIC_INFORMATION>&
FakeProcessServices::WindowRegions(const FakeProcess& process, const Handle& handle) {
    // Static, because the function returns a reference, which must stay valid for a window that
    // has no regions.
    static const std::vector<MEMORY_BASIC_INFORMATION> kNone;
    // Window 0 is always served from regions, even if windows has an entry for base 0.
    if (handle.window == 0) {
        return process.regions;
    }
    const auto found = process.windows.find(handle.window);
    return found == process.windows.end() ? kNone : found->second;
}

BOOL FakeProcessServices::SetAddressWindow(HANDLE process, ULONGLONG base) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto* h = static_cast<Handle*>(process);
    // The base must be a multiple of 4 GiB: 0x200000000 is accepted, 0x200001000 is not. Any open
    // handle will do, whatever its rights.
    if (!m_live.count(h) || (base & 0xFFFFFFFFULL) != 0) {
        return FALSE;
    }
    h->window = base;
    // The index describes the old window; kept, it would pair the new window's regions with
    // positions from the old list.
    h->regionsByBase.clear();
    h->indexed = false;
    return TRUE;
}

BOOL FakeProcessServices::EnumAddressWindows(HANDLE process, ULONGLONG* bases, DWORD bufferBytes,
                                             DWORD* bytesNeeded) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FakeProcess* p = Find(process, PROCESS_QUERY_INFORMATION);
    if (!p || p->windowsFail) {
        return FALSE;
    }
    std::vector<ULONGLONG> all;
    // Window 0 is listed only if something in it is not free, while the other windows are listed
    // as configured, even when empty.
    if (std::any_of(
            p->regions.begin(), p->regions.end(),
            [](const MEMORY_BASIC_INFORMATION& region) { return region.State != MEM_FREE; })) {
        all.push_back(0);
    }
    for (const auto& [base, regions] : p->windows) {
        // Base 0 was dealt with above and would otherwise appear twice.
        if (base != 0) {
            all.push_back(base);
        }
    }
    const std::size_t fit = std::min<std::size_t>(all.size(), bufferBytes / sizeof(ULONGLONG));
    std::copy_n(all.begin(), fit, bases);
    *bytesNeeded = static_cast<DWORD>(all.size() * sizeof(ULONGLONG));
    return TRUE;
}

DWORD FakeProcessServices::GetMappedFileNameA(HANDLE process, LPCVOID address, LPSTR fileName,
                                              DWORD size) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FakeProcess* p = Find(process, PROCESS_QUERY_INFORMATION);
    if (!p || size == 0) {
        return 0;
    }
    auto* h = static_cast<Handle*>(process);
    const auto where = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
    const MEMORY_BASIC_INFORMATION* region = RegionAt(*p, *h, where);
    // RegionAt gives a region that begins at or below the address, so the subtraction cannot wrap.
    if (region == nullptr || where - region->BaseAddress >= region->RegionSize) {
        return 0;
    }
    // Names are keyed by window and region base, so every address within a region gives the same
    // name.
    const auto name = p->names.find({h->window, region->BaseAddress});
    if (name == p->names.end()) {
        return 0;
    }
    const std::size_t length = std::min<std::size_t>(name->second.size(), size - 1);
    std::memcpy(fileName, name->second.data(), length);
    fileName[length] = '\0';
    return static_cast<DWORD>(length);
}

BOOL FakeProcessServices::EnumProcessMappings(HANDLE handle, std::vector<PROCESS_MAPPING>* mappings,
                                              ULONGLONG* userTop) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FakeProcess* process = Find(handle, PROCESS_QUERY_INFORMATION);
    if (process == nullptr || mappings == nullptr || process->windowsFail) {
        return FALSE;
    }
    ULONGLONG top = process->userTop;
    // Mappings that the test gave outright are used unchanged; otherwise they are built from the
    // regions of all windows.
    if (!process->mappings.empty()) {
        *mappings = process->mappings;
    } else {
        mappings->clear();
        auto add = [&](ULONGLONG window, const std::vector<MEMORY_BASIC_INFORMATION>& regions) {
            for (const MEMORY_BASIC_INFORMATION& region : regions) {
                if (region.State == MEM_FREE || region.RegionSize == 0) {
                    continue;
                }
                PROCESS_MAPPING mapping;
                // Region bases are relative to their window: base 0x1000 in window 0x200000000
                // starts at 0x200001000.
                mapping.Start = window + region.BaseAddress;
                mapping.End = mapping.Start + region.RegionSize;
                mapping.State = region.State;
                mapping.Protect = region.Protect;
                mapping.Type = region.Type;
                AccessOf(region, mapping.Access);
                const auto name = process->names.find({window, region.BaseAddress});
                if (name != process->names.end()) {
                    mapping.Name = name->second;
                }
                mappings->push_back(std::move(mapping));
            }
        };
        add(0, process->regions);
        for (const auto& [base, regions] : process->windows) {
            add(base, regions);
        }
        // Regions may be configured in any order, but the result is given by ascending address.
        std::sort(
            mappings->begin(), mappings->end(),
            [](const PROCESS_MAPPING& a, const PROCESS_MAPPING& b) { return a.Start < b.Start; });
        // Without a configured top, it is the end of the highest window: 0x300000000 if the last
        // one is at 0x200000000, or 4 GiB if there is only window 0.
        if (top == 0) {
            top = process->windows.empty() ? 0x100000000ULL
                                           : process->windows.rbegin()->first + 0x100000000ULL;
        }
    }
    // Reached with 0 only for mappings given outright. The last one's end serves as the top, but
    // never less than 4 GiB: an end of 0x7000 gives 0x100000000.
    if (top == 0) {
        top = mappings->empty() ? 0x100000000ULL
                                : std::max<ULONGLONG>(mappings->back().End, 0x100000000ULL);
    }
    if (userTop != nullptr) {
        *userTop = top;
    }
    return TRUE;
}

BOOL FakeProcessServices::GetProcessAccessProblem(DWORD processId,
                                                  PROCESS_ACCESS_PROBLEM* problem) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (problem == nullptr) {
        return FALSE;
    }
    *problem = AccessProblemOf(ACCESS_PROBLEM_EXITED);
    // The exited answer set above stands only when no process has this id.
    for (const FakeProcess& process : processes) {
        if (process.pid == processId) {
            *problem = process.problem;
        }
    }
    return TRUE;
}

BOOL FakeProcessServices::GetPageAccessProblem(HANDLE process, LPCVOID address,
                                               PROCESS_ACCESS_PROBLEM* problem) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FakeProcess* p = Find(process, PROCESS_QUERY_INFORMATION);
    if (p == nullptr || problem == nullptr) {
        return FALSE;
    }
    auto* h = static_cast<Handle*>(process);
    const auto where = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
    const MEMORY_BASIC_INFORMATION* region = RegionAt(*p, *h, where);
    *problem = AccessProblemOf(ACCESS_PROBLEM_PAGE_UNMAPPED);
    // Also a success: TRUE says that the question was answered, and the cause already says
    // unmapped.
    if (region == nullptr || where - region->BaseAddress >= region->RegionSize ||
        region->State == MEM_FREE) {
        return TRUE;
    }
    AccessOf(*region, problem->Access);
    const auto name = p->names.find({h->window, region->BaseAddress});
    if (name != p->names.end()) {
        problem->Mapping = name->second;
    }
    if (problem->Access[0] != 'r') {
        problem->Cause = ACCESS_PROBLEM_PAGE_NO_ACCESS;
        return TRUE;
    }
    // Memory is keyed by full addresses, so the window has to be added before the lookup.
    const std::uint64_t full = h->window + where;
    auto block = p->memory.upper_bound(full);
    // Permissions alone do not make a page readable here: a region with 'r' but no configured
    // bytes at the address is reported as refused by the kernel.
    const bool readable = block != p->memory.begin() &&
                          full - std::prev(block)->first < std::prev(block)->second.size();
    problem->Cause = readable ? ACCESS_PROBLEM_NONE : ACCESS_PROBLEM_PAGE_KERNEL;
    return TRUE;
}

int FakeProcessServices::SpawnChildProcess(const std::vector<std::string>& argv, DWORD* processId) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Recorded before the configured error is looked at, so a failed start leaves its arguments
    // behind too.
    spawned.push_back(argv);
    if (spawnError != 0) {
        return spawnError;
    }
    *processId = spawnPid;
    return 0;
}

BOOL FakeProcessServices::GetChildExitCode(DWORD processId, DWORD* exitCode) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Only the one child id in spawnPid is known, and 0 never counts as a child.
    if (processId == 0 || processId != spawnPid || m_collected.count(processId) ||
        exitCode == nullptr) {
        return FALSE;
    }
    const auto ended = childExits.find(processId);
    if (ended == childExits.end()) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    *exitCode = ended->second;
    // An exit code is handed out once, much as waitpid collects a child once; later calls for this
    // id fail.
    m_collected.insert(processId);
    return TRUE;
}

BOOL FakeProcessServices::TerminateChildProcess(DWORD processId) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (processId == 0 || processId != spawnPid || m_collected.count(processId) ||
        childExits.count(processId)) {
        return FALSE;
    }
    // Only the request is noted. The child goes on being STILL_ACTIVE until the test enters an
    // exit code in childExits.
    terminated.push_back(processId);
    return TRUE;
}

BOOL FakeProcessServices::QueryPageResidency(HANDLE handle, ULONGLONG start, DWORD pages,
                                             BYTE* residency, int* error) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FakeProcess* process = Find(handle, PROCESS_QUERY_INFORMATION);
    const int failure = process == nullptr ? EINVAL : process->residencyError;
    if (process == nullptr || residency == nullptr || failure != 0) {
        if (residency != nullptr) {
            // The whole buffer is set on failure too, so a caller that reads it finds unknown
            // pages and not leftovers.
            std::fill(residency, residency + pages, PAGE_RESIDENCY_UNKNOWN);
        }
        if (error != nullptr) {
            *error = failure;
        }
        return FALSE;
    }
    // Pages without an entry count as not present; the loop then overwrites those that have one.
    std::fill(residency, residency + pages, PAGE_RESIDENCY_NOT_PRESENT);
    const ULONGLONG end = start + ULONGLONG{pages} * pageSize;
    for (auto page = process->residency.lower_bound(start);
         page != process->residency.end() && page->first < end; ++page) {
        // Turns an address into a position: with start 0x10000 and pages of 0x1000, the entry for
        // 0x12000 goes to index 2. Keys must lie on page steps from start.
        residency[(page->first - start) / pageSize] = page->second;
    }
    return TRUE;
}

BOOL FakeProcessServices::QueryPageFrames(HANDLE handle, ULONGLONG start, DWORD pages, DWORD what,
                                          PAGE_FRAME* frames, PAGE_FRAME_RESULT* result) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (frames == nullptr || result == nullptr) {
        return FALSE;
    }
    *result = PAGE_FRAME_RESULT();
    std::fill(frames, frames + pages, PAGE_FRAME());
    std::vector<BYTE> residency(pages);
    // Fails with the same error as a residency query would, and takes the mutex a second time on
    // this thread.
    if (!QueryPageResidency(handle, start, pages, residency.data(), &result->Error)) {
        return FALSE;
    }
    const FakeProcess* process = Find(handle, PROCESS_QUERY_INFORMATION);
    const bool frameWords = (what & (PAGE_FRAME_FLAGS | PAGE_FRAME_COUNTS)) != 0;
    if (frameWords) {
        // A problem with reading frames does not fail the call. It is reported here, and residency
        // and nodes are still given.
        result->Frames = framesProblem;
    }
    const bool readFrames = frameWords && framesProblem.Cause == ACCESS_PROBLEM_NONE;
    const bool readNodes = (what & PAGE_FRAME_NODES) != 0 && nodesAnswer;
    result->NodesRead = readNodes;
    for (DWORD i = 0; i < pages; ++i) {
        PAGE_FRAME& frame = frames[i];
        frame.Residency = residency[i];
        // Only a page that is present has a frame to describe; the others keep the defaults.
        if (residency[i] != PAGE_RESIDENCY_EXCLUSIVE && residency[i] != PAGE_RESIDENCY_SHARED) {
            continue;
        }
        const auto known = process->frames.find(start + ULONGLONG{i} * pageSize);
        const PAGE_FRAME kernel = known != process->frames.end() ? known->second : PAGE_FRAME{};
        if (readFrames) {
            // A value that was not asked for stays 0 even if one is configured, so a test notices
            // a caller that forgot its flag.
            frame.KernelFlags = (what & PAGE_FRAME_FLAGS) != 0 ? kernel.KernelFlags : 0;
            frame.MapCount = (what & PAGE_FRAME_COUNTS) != 0 ? kernel.MapCount : 0;
            frame.FrameRead = 1;
        }
        if (readNodes) {
            // A present page without a configured frame is placed on node 0.
            frame.Node = known != process->frames.end() ? kernel.Node : std::int16_t{0};
        }
    }
    return TRUE;
}

BOOL FakeProcessServices::QueryPageListSizes(HANDLE handle, ULONGLONG start, ULONGLONG end,
                                             PAGE_LIST_SIZES* sizes, PAGE_FRAME_RESULT* result) {
    if (sizes == nullptr || result == nullptr || end < start) {
        return FALSE;
    }
    *sizes = PAGE_LIST_SIZES();
    // A partial page at the end is dropped: 0x2800 bytes with pages of 0x1000 count as two.
    const auto pages = static_cast<DWORD>((end - start) / pageSize);
    std::vector<PAGE_FRAME> frames(pages);
    if (!QueryPageFrames(handle, start, pages, PAGE_FRAME_FLAGS, frames.data(), result)) {
        return FALSE;
    }
    // The sizes are all zero here although the call succeeds, so callers must look at
    // result->Frames before trusting them.
    if (result->Frames.Cause != ACCESS_PROBLEM_NONE) {
        return TRUE;
    }
    for (const PAGE_FRAME& frame : frames) {
        const PageList list = PageListOf(frame);
        ULONGLONG* size = list == PageList::Active        ? &sizes->Active
                          : list == PageList::Inactive    ? &sizes->Inactive
                          : list == PageList::Unevictable ? &sizes->Unevictable
                                                          : nullptr;
        // Pages on none of the three lists are left out, so the sums can be less than the range.
        // Three active pages of 4096 bytes give 12288.
        if (size != nullptr) {
            *size += pageSize;
        }
    }
    return TRUE;
}

BOOL FakeProcessServices::GetPageFramesProblem(PROCESS_ACCESS_PROBLEM* problem) {
    if (problem == nullptr) {
        return FALSE;
    }
    *problem = framesProblem;
    return TRUE;
}

// A process that is found but refuses its sizes, or an unknown handle (EINVAL), fails
// with its error; anything else answers from the process's configuration.
static FakeProcess* SizesOf(FakeProcess* process, int* error) {
    // The error is written on success as well, as 0, so a caller need not clear it first.
    const int failure = process == nullptr ? EINVAL : process->sizesError;
    if (error != nullptr) {
        *error = failure;
    }
    return failure == 0 ? process : nullptr;
}

BOOL FakeProcessServices::QueryMappingSizes(HANDLE handle,
                                            std::vector<PROCESS_MAPPING_SIZES>* sizes, int* error) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Counts attempts, including those that fail below, and shares its counter with
    // QueryProcessSizes.
    ++sizeQueries;
    FakeProcess* process = SizesOf(Find(handle, PROCESS_QUERY_INFORMATION), error);
    if (process == nullptr || sizes == nullptr) {
        return FALSE;
    }
    *sizes = process->sizes;
    return TRUE;
}

BOOL FakeProcessServices::QueryProcessSizes(HANDLE handle, PROCESS_MAPPING_SIZES* totals,
                                            int* error) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ++sizeQueries;
    // The totals can be had with the limited right, whereas the sizes of single mappings need the
    // full query right.
    FakeProcess* process = SizesOf(QueryLimited(handle), error);
    if (process == nullptr || totals == nullptr) {
        return FALSE;
    }
    *totals = process->rollup;
    return TRUE;
}

// Neither right is taken to include the other, since a handle carries just the mask it was opened
// with; hence the second try.
FakeProcess* FakeProcessServices::QueryLimited(HANDLE handle) {
    FakeProcess* process = Find(handle, PROCESS_QUERY_INFORMATION);
    return process != nullptr ? process : Find(handle, PROCESS_QUERY_LIMITED_INFORMATION);
}

BOOL FakeProcessServices::QueryProcessIdentity(HANDLE handle, PROCESS_IDENTITY* identity) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FakeProcess* process = QueryLimited(handle);
    if (process == nullptr || identity == nullptr) {
        return FALSE;
    }
    *identity = process->identity;
    return TRUE;
}

// An unknown uid gives FALSE and an empty name, so text from an earlier lookup does not remain.
BOOL FakeProcessServices::LookupAccountName(DWORD uid, std::string* name) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = accounts.find(uid);
    if (name == nullptr) {
        return FALSE;
    }
    *name = found != accounts.end() ? found->second : std::string();
    return found != accounts.end();
}

BOOL FakeProcessServices::QuerySystemMemory(SYSTEM_MEMORY* memory) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!systemMemory || memory == nullptr) {
        return FALSE;
    }
    *memory = *systemMemory;
    return TRUE;
}

int FakeProcessServices::HoldProcess(DWORD processId, PROCESS_HOLD* hold) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *hold = {};
    // A configured error comes before the check for the process, so it is returned for unknown ids
    // as well.
    if (holdError != 0)
        return holdError;
    const bool exists = std::any_of(processes.begin(), processes.end(),
                                    [&](const FakeProcess& p) { return p.pid == processId; });
    if (!exists)
        return ESRCH;
    // Set only on success. After a failure the hold keeps id 0, which ReleaseProcess accepts
    // without doing anything.
    hold->ProcessId = processId;
    held.insert(processId);
    // Holds are noted with true and releases with false in one list, so a test can check their
    // order.
    holdCalls.emplace_back(processId, true);
    return 0;
}

BOOL FakeProcessServices::ReleaseProcess(PROCESS_HOLD* hold) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Makes a second release harmless: the first one clears the hold, and nothing more is
    // recorded.
    if (hold->ProcessId == 0)
        return TRUE;
    held.erase(hold->ProcessId);
    holdCalls.emplace_back(hold->ProcessId, false);
    *hold = {};
    return TRUE;
}

namespace {

// Passes each address to the function that the test configured. It holds its own copy of that
// function, so it does not depend on the process entry after it is made.
class FakeProcessSymbols final : public ProcessSymbols {
public:
    explicit FakeProcessSymbols(std::function<ADDRESS_SYMBOL(ULONGLONG)> describe)
        : m_describe(std::move(describe)) {}
    ADDRESS_SYMBOL Describe(ULONGLONG address) override { return m_describe(address); }
    // There is nothing to load, so no address ever has to be waited for.
    bool Ready(ULONGLONG) const override { return true; }

private:
    std::function<ADDRESS_SYMBOL(ULONGLONG)> m_describe;
};

} // namespace

// The mappings are ignored, because the configured function knows its addresses by itself. A
// process without such a function gives null, the same as a handle without the rights.
std::shared_ptr<ProcessSymbols>
FakeProcessServices::OpenProcessSymbols(HANDLE handle, const std::vector<PROCESS_MAPPING>*) {
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FakeProcess* process = Find(handle, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
    if (process == nullptr || !process->symbols) {
        return nullptr;
    }
    return std::make_shared<FakeProcessSymbols>(process->symbols);
}
