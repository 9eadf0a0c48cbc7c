// The process services over /proc and process_vm_readv. Another process's memory is only
// ever read, through the target's own page protections.
#include "platform/process/cmdline_text.h"
#include "platform/process/linux_access.h"
#include "platform/process/linux_children.h"
#include "platform/process/linux_mapping_query.h"
#include "platform/process/linux_page_frames.h"
#include "platform/process/linux_pagemap.h"
#include "platform/process/linux_proc.h"
#include "platform/process/linux_process_handles.h"
#include "platform/process/linux_process_hold.h"
#include "platform/process/linux_process_symbols.h"
#include "platform/process/linux_remote_read.h"
#include "platform/process/meminfo_parser.h"
#include "platform/process/process_services.h"
#include "platform/process/smaps_parser.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

std::uint64_t PageSize() {
    // Asked of the system once; the initialisation of a function's static is thread-safe, so
    // concurrent first calls are fine.
    static const std::uint64_t size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Read once: the C library counts them from sysfs at every call.
DWORD OnlineProcessors() {
    static const DWORD count = static_cast<DWORD>(::sysconf(_SC_NPROCESSORS_ONLN));
    return count;
}

// The number alone: for the calls that look through a window it is an offset, and they add the
// handle's window base to it or pass the base along.
std::uint64_t Address(LPCVOID address) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
}

// Ids are cast to pid_t later, so one above INT_MAX would turn negative. Zero and negative ids
// mean process groups to kill, not one process, so both are kept out here.
bool ValidPid(DWORD pid) {
    return pid != 0 && pid <= static_cast<DWORD>(INT_MAX);
}

// The mappings as they are now, listed at the first need.
struct ListedNow {
    // Kept apart from space so that a failed listing is remembered as well: without it, each
    // request after a failure would read the maps again.
    bool listed = false;
    std::optional<LinuxAddressSpace> space;
};

// What a read through the handle reads, with the mappings as they are now, however long the
// handle has been open: as a handle opened for it would (where the kernel cannot be asked
// about one address).
RemoteTarget TargetAsNow(LinuxProcessHandle& handle, ListedNow* now) {
    RemoteTarget target = handle.Target();
    // The function holds a reference to the handle and the pointer now, so both must outlive the
    // returned target. Callers declare their ListedNow before the target for this reason.
    target.listing = [&handle, now]() -> const LinuxAddressSpace* {
        if (!now->listed) {
            now->listed = true;
            now->space = handle.MappingsNow();
        }
        // Points into now->space, which is filled once and then left alone, so the pointer stays
        // good as long as the ListedNow does.
        return now->space ? &*now->space : nullptr;
    };
    return target;
}

// The pages of the private anonymous mappings (as the handle listed them) that meet pages
// [first, end).
std::vector<PageSpan> PrivateAnonymousPages(const LinuxAddressSpace* space, std::uint64_t first,
                                            std::uint64_t end) {
    // Without a listing there are no spans, and the caller goes on with an empty list instead of
    // failing.
    std::vector<PageSpan> spans;
    if (space == nullptr) {
        return spans;
    }
    // The search needs regions that rise by address. An end is exclusive: with 4 KB pages and
    // first = 16 the address is 0x10000, and a region that ends exactly there is passed over.
    const auto& regions = space->Regions();
    // Only the mappings that meet the pages: a process may have tens of thousands.
    auto region = std::lower_bound(
        regions.begin(), regions.end(), first * PageSize(),
        [](const MapsRegion& r, std::uint64_t address) { return r.end <= address; });
    for (; region != regions.end() && region->start / PageSize() < end; ++region) {
        // Attributes() runs parallel to Regions(), so the position in one picks the entry in the
        // other.
        const auto index = static_cast<std::size_t>(region - regions.begin());
        // Cuts the region to the pages asked about. With 4 KB pages, first = 16 and end = 32, a
        // region 0x8000-0x14000 covers pages 8 to 20 and gives the span [16, 20).
        const PageSpan span{std::max(first, region->start / PageSize()),
                            std::min(end, region->end / PageSize())};
        // The type decides, not the path: regions that the address space classes as anything but
        // MEM_PRIVATE are left out. An empty range of pages gives no span either.
        if (span.first < span.end && space->Attributes()[index].type == MEM_PRIVATE) {
            spans.push_back(span);
        }
    }
    // The spans rise because the regions do, which is the order ReadPageResidency asks for.
    return spans;
}

// Bounds of the one read of each small entry: what the kernel writes there is far smaller, so
// a read that fills one is refused (or, for a command line, cut) rather than followed.
constexpr std::size_t kRollupBytes = 8 * 1024;
constexpr std::size_t kMeminfoBytes = 16 * 1024;
constexpr std::size_t kStatusBytes = 8 * 1024;
constexpr std::size_t kCommandLineBytes = 4 * 1024;
constexpr std::size_t kNameBytes = 64;

// Answers the process calls for handles it gave out itself. A method that takes a handle finds it
// in the table, checks the rights it needs and then works on the handle's descriptors or its
// mappings. The shared pointer from Find keeps the handle and its descriptors alive until the
// method returns, even if another thread closes the handle meanwhile. Queries mostly use the
// snapshot that the handle takes once; window reads, page refusals and the smaps sizes look at the
// process as it is now.
class LinuxServices final : public ProcessServices {
public:
    BOOL EnumProcesses(DWORD* processIds, DWORD bufferBytes, DWORD* bytesReturned) override {
        // A null array is accepted when the buffer has no room for even one id, as nothing is then
        // written to it.
        if (bytesReturned == nullptr || (processIds == nullptr && bufferBytes >= sizeof(DWORD))) {
            return FALSE;
        }
        DIR* proc = ::opendir("/proc");
        if (proc == nullptr) {
            return FALSE;
        }
        // Bytes left over are ignored: a buffer of 10 bytes holds two ids.
        const DWORD capacity = bufferBytes / sizeof(DWORD);
        DWORD count = 0;
        // Stops quietly when the buffer is full. A caller that gets back as many ids as it had
        // room for cannot tell whether there were more, and has to ask again with a larger buffer.
        while (count < capacity) {
            const dirent* entry = ::readdir(proc);
            if (entry == nullptr) {
                break;
            }
            // /proc also holds names such as "self" and "meminfo"; those made of digits alone are
            // processes.
            const std::optional<DWORD> pid = ParsePid(entry->d_name);
            if (pid) {
                processIds[count++] = *pid;
            }
        }
        ::closedir(proc);
        *bytesReturned = count * static_cast<DWORD>(sizeof(DWORD));
        return TRUE;
    }

    BOOL IsProcessListed(DWORD processId, BOOL* listed) override {
        if (listed == nullptr) {
            return FALSE;
        }
        // /proc lists the leaders of thread groups; a thread's own id opens there too, and its
        // status tells it apart.
        *listed = FALSE;
        std::string text;
        // An id out of range, or one whose folder does not open, is an answer and not an error:
        // listed stays FALSE and the call returns TRUE.
        const UniqueFd folder = ValidPid(processId) ? OpenProcFolder(processId) : UniqueFd();
        if (folder.Valid() && ReadWholeEntry(folder.Get(), "status", text)) {
            // The line breaks on both sides make the whole number match, so 12 is not found in
            // "Tgid:\t123". For thread 1205 of process 1200 the folder opens, but its line says
            // 1200, and the thread is reported as not listed.
            const std::string line = "\nTgid:\t" + std::to_string(processId) + "\n";
            *listed = text.find(line) != std::string::npos ? TRUE : FALSE;
        }
        return TRUE;
    }

    HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) override {
        // Checked before any system call, so a mask that can't be granted is refused the same way
        // whether or not the process exists.
        if (!ValidPid(processId) || !Grantable(desiredAccess)) {
            return nullptr;
        }
        // All access is recognised as the exact mask. It stands for query and read here and skips
        // the signal test below.
        const bool all = desiredAccess == PROCESS_ALL_ACCESS;
        const bool query = all || (desiredAccess & PROCESS_QUERY_INFORMATION) != 0;
        const bool limited = (desiredAccess & PROCESS_QUERY_LIMITED_INFORMATION) != 0;
        const bool read = all || (desiredAccess & PROCESS_VM_READ) != 0;
        // True for a right beyond query, limited query and memory read. These are proved by asking
        // whether the process may be signalled.
        const bool signal = !all && (desiredAccess & ~(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ |
                                                       PROCESS_QUERY_LIMITED_INFORMATION)) != 0;
        // Memory first: kernel threads have none, and most processes that refuse a right
        // refuse this one, so the common refusal costs one call. The read call itself
        // answers, so the right is granted exactly when reads would be.
        if (read && !RemoteMemoryReadable(static_cast<pid_t>(processId))) {
            return nullptr;
        }
        // The folder names this process whatever takes its id later; the query right
        // lists the mappings through it, the read right holds the process by it.
        UniqueFd folder;
        // A handle with signal rights alone gets no folder, so its FolderFd() is -1.
        if (query || read || limited) {
            folder = OpenProcFolder(processId);
            if (!folder.Valid()) {
                return nullptr;
            }
        }
        // The maps entry that proves the query right is kept for the handle's first query.
        UniqueFd maps;
        // Opening maps is the test of the query right, since the kernel checks access at the open.
        // The limited right skips it and needs just the folder.
        if (query) {
            maps = OpenForReading(folder.Get(), "maps");
            if (!maps.Valid()) {
                return nullptr;
            }
        }
        // Signal 0 delivers nothing: the kernel only checks that the process exists and that this
        // user may signal it.
        if (signal && ::kill(static_cast<pid_t>(processId), 0) != 0) {
            return nullptr;
        }
        // The handle enters the table after every check has passed. On an earlier return the
        // UniqueFd objects close what was opened, so a refusal leaves nothing behind.
        return m_handles.Add(std::make_shared<LinuxProcessHandle>(
            processId, desiredAccess, std::move(folder), std::move(maps)));
    }

    // Drops the table's reference. The descriptors close when the last holder lets go, which may
    // be a call still running or symbols opened through the handle.
    BOOL CloseHandle(HANDLE handle) override { return m_handles.Remove(handle) ? TRUE : FALSE; }

    BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bufferBytes,
                            DWORD* bytesNeeded) override {
        const auto handle = m_handles.Find(process);
        if (!handle || !handle->Grants(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ) ||
            bytesNeeded == nullptr || (modules == nullptr && bufferBytes >= sizeof(HMODULE))) {
            return FALSE;
        }
        const LinuxAddressSpace* space = handle->AddressSpace();
        // Without the executable's path the list could not say which module is the program itself,
        // so the call fails instead of giving a list that misleads.
        if (space == nullptr || !handle->ExecutableKnown()) {
            return FALSE;
        }
        const std::vector<ModuleInfo>& list = space->Modules();
        // The array gets what fits while bytesNeeded counts the whole list: with room for 4 of 10
        // modules, the first 4 are written and the size of 10 is reported, so the caller can grow
        // its buffer and call again.
        const std::size_t fit = std::min<std::size_t>(list.size(), bufferBytes / sizeof(HMODULE));
        for (std::size_t i = 0; i < fit; ++i) {
            modules[i] = list[i].base;
        }
        *bytesNeeded = static_cast<DWORD>(list.size() * sizeof(HMODULE));
        return TRUE;
    }

    DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName,
                               DWORD size) override {
        const auto handle = m_handles.Find(process);
        if (!handle || !handle->Grants(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ) ||
            fileName == nullptr || size == 0) {
            return 0;
        }
        const LinuxAddressSpace* space = handle->AddressSpace();
        if (space == nullptr || !handle->ExecutableKnown()) {
            return 0;
        }
        // Module 0 names the executable, as it does for a module-less query.
        const std::vector<ModuleInfo>& list = space->Modules();
        // Relies on the executable being first in the module list. An empty list makes begin()
        // equal end(), which the check below turns into a failure.
        const auto found =
            module == 0 ? list.begin()
                        : std::find_if(list.begin(), list.end(),
                                       [module](const ModuleInfo& m) { return m.base == module; });
        if (found == list.end()) {
            return 0;
        }
        // One byte is kept for the terminator and a longer path is cut. The result doesn't count
        // the terminator: with size 5, "/usr/bin/x" gives "/usr" and 4. With size 1 the result is
        // 0, the same as a failure.
        const std::size_t copied = std::min<std::size_t>(found->path.size(), size - 1);
        std::memcpy(fileName, found->path.data(), copied);
        fileName[copied] = '\0';
        return static_cast<DWORD>(copied);
    }

    void GetSystemInfo(SYSTEM_INFO* info) override {
        if (info == nullptr) {
            return;
        }
        *info = SYSTEM_INFO{};
        info->dwPageSize = static_cast<DWORD>(PageSize());
        // Linux can place a mapping at any page boundary, so the granularity is one page.
        info->dwAllocationGranularity = info->dwPageSize;
        info->dwNumberOfProcessors = OnlineProcessors();
    }

    SIZE_T VirtualQueryEx(HANDLE process, LPCVOID address, MEMORY_BASIC_INFORMATION* buffer,
                          SIZE_T length) override {
        const auto handle = m_handles.Find(process);
        if (!handle || !handle->Grants(PROCESS_QUERY_INFORMATION) || buffer == nullptr ||
            length < sizeof(MEMORY_BASIC_INFORMATION)) {
            return 0;
        }
        const std::uint64_t where = Address(address);
        // The address is an offset into the window. One beyond it is refused, which also ends a
        // caller's walk from region to region at the window's end.
        if (where >= kWindowSize) {
            return 0;
        }
        // The snapshot from the handle's first use: mappings made since then do not show up here,
        // and a caller who needs them has to open a new handle.
        const LinuxAddressSpace* space = handle->AddressSpace();
        if (space == nullptr ||
            !space->Query(where, handle->UserTop(), PageSize(), *buffer, handle->Window())) {
            return 0;
        }
        return sizeof(MEMORY_BASIC_INFORMATION);
    }

    BOOL ReadProcessMemory(HANDLE process, LPCVOID baseAddress, LPVOID buffer, SIZE_T size,
                           SIZE_T* bytesRead) override {
        if (bytesRead != nullptr) {
            *bytesRead = 0;
        }
        const auto handle = m_handles.Find(process);
        if (!handle || !handle->Grants(PROCESS_VM_READ) || (buffer == nullptr && size != 0)) {
            return FALSE;
        }
        // Nothing to read succeeds, even with a null buffer, but only for a handle that has the
        // read right.
        if (size == 0) {
            return TRUE;
        }
        const std::uint64_t start = handle->Window() + Address(baseAddress);
        // A read never runs on past the window that holds its first byte.
        const std::uint64_t windowEnd = (start / kWindowSize + 1) * kWindowSize;
        // With window 0, start 0xFFFFF000 and size 0x2000, the 4 GB window ends at 0x100000000, so
        // 0x1000 bytes are left to read.
        const std::size_t inside =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, windowEnd - start));
        auto* bytes = static_cast<char*>(buffer);
        // Declared before the target, whose listing function points to it, and shared by all
        // rounds of the loop, so the mappings are listed at most once a call.
        ListedNow now;
        const RemoteTarget target = TargetAsNow(*handle, &now);
        std::size_t done = 0;
        // Each round copies a run and learns why it ended. For 12 KB whose middle 4 KB were never
        // touched, the first round copies 4 KB and reports zeros, 4 KB are cleared here, and the
        // second round copies the rest. Any other ending stops the loop with what has been read so
        // far.
        while (done < inside) {
            const RemoteReadResult got =
                ReadRemoteRun(target, start + done, bytes + done, inside - done, start + inside);
            done += got.copied;
            if (got.end != RemoteReadEnd::Zeros) {
                break;
            }
            // Memory never touched holds zeros: they are given without a read.
            const std::size_t zeros =
                static_cast<std::size_t>(std::min<std::uint64_t>(got.run, inside - done));
            // The run of zeros may reach past the request, so it was cut to the space left in the
            // buffer.
            std::memset(bytes + done, 0, zeros);
            done += zeros;
        }
        if (bytesRead != nullptr) {
            *bytesRead = done;
        }
        // A read that got at least one byte counts as a success, so callers must compare bytesRead
        // with the size they asked for.
        return done > 0 ? TRUE : FALSE;
    }

    BOOL ReadProcessMemoryRun(HANDLE process, ULONGLONG address, LPVOID buffer, SIZE_T size,
                              ULONGLONG limit, PROCESS_READ* result) override {
        const auto handle = m_handles.Find(process);
        if (!handle || !handle->Grants(PROCESS_VM_READ) || result == nullptr ||
            (buffer == nullptr && size != 0)) {
            return FALSE;
        }
        // Takes a full address: the handle's window plays no part. It makes one step and reports a
        // run of zeros to the caller, where ReadProcessMemory fills it in. Target() brings the
        // handle's snapshot as its listing, not the mappings of now.
        const RemoteReadResult got =
            ReadRemoteRun(handle->Target(), address, static_cast<char*>(buffer), size, limit);
        // Indexed by the value of RemoteReadEnd, so the order here has to follow that enum, and a
        // new enumerator needs an entry of its own.
        static constexpr DWORD kEnds[] = {PROCESS_READ_DONE, PROCESS_READ_ZEROS,
                                          PROCESS_READ_UNREADABLE, PROCESS_READ_ENDED};
        result->Copied = got.copied;
        result->End = kEnds[static_cast<int>(got.end)];
        result->Run = got.run;
        // The result is filled in before this, so what was copied before the process went can
        // still be used after a FALSE.
        return got.end == RemoteReadEnd::Gone ? FALSE : TRUE;
    }

    BOOL ReadProcessMemorySpans(HANDLE process, const PROCESS_READ_SPAN* spans, SIZE_T count,
                                BOOL zeroed, std::vector<PROCESS_READ_GAP>* unreadable) override {
        const auto handle = m_handles.Find(process);
        if (!handle || !handle->Grants(PROCESS_VM_READ) || unreadable == nullptr ||
            (spans == nullptr && count != 0)) {
            return FALSE;
        }
        // The spans are restated in the reader's type with the caller's own buffers, so the bytes
        // land there without another copy. Addresses are full ones here too.
        std::vector<RemoteSpan> remote(count);
        for (SIZE_T i = 0; i < count; ++i) {
            remote[i] = {spans[i].Address, spans[i].Size, static_cast<char*>(spans[i].Buffer)};
        }
        std::vector<AddressRange> gaps;
        if (!ReadRemoteSpans(handle->Target(), remote.data(), count, zeroed != FALSE, &gaps)) {
            return FALSE;
        }
        for (const AddressRange& gap : gaps) {
            // Gaps are appended: what the caller had in the list stays, and a failed call adds
            // nothing.
            unreadable->push_back({gap.first, gap.second});
        }
        return TRUE;
    }

    BOOL SetAddressWindow(HANDLE process, ULONGLONG base) override {
        const auto handle = m_handles.Find(process);
        // The base must be a multiple of the window size, so that an offset below that size stays
        // inside one window. No right is needed. The window belongs to the handle: threads that
        // share one also share its window, and a change by one moves the reads of the others.
        if (!handle || base % kWindowSize != 0) {
            return FALSE;
        }
        handle->SetWindow(base);
        return TRUE;
    }

    BOOL EnumAddressWindows(HANDLE process, ULONGLONG* bases, DWORD bufferBytes,
                            DWORD* bytesNeeded) override {
        const auto handle = m_handles.Find(process);
        if (!handle || !handle->Grants(PROCESS_QUERY_INFORMATION) || bytesNeeded == nullptr ||
            (bases == nullptr && bufferBytes >= sizeof(ULONGLONG))) {
            return FALSE;
        }
        const LinuxAddressSpace* space = handle->AddressSpace();
        if (space == nullptr) {
            return FALSE;
        }
        const std::vector<std::uint64_t> windows = space->Windows(handle->UserTop());
        // As with the modules, the array gets what fits and bytesNeeded reports the full size.
        // When nothing fits, the copy of zero elements leaves a null array alone.
        const std::size_t fit =
            std::min<std::size_t>(windows.size(), bufferBytes / sizeof(ULONGLONG));
        std::copy_n(windows.begin(), fit, bases);
        *bytesNeeded = static_cast<DWORD>(windows.size() * sizeof(ULONGLONG));
        return TRUE;
    }

    DWORD GetMappedFileNameA(HANDLE process, LPCVOID address, LPSTR fileName, DWORD size) override {
        const auto handle = m_handles.Find(process);
        if (!handle || !handle->Grants(PROCESS_QUERY_INFORMATION) || fileName == nullptr ||
            size == 0 || Address(address) >= kWindowSize) {
            return 0;
        }
        const LinuxAddressSpace* space = handle->AddressSpace();
        const std::uint64_t where = handle->Window() + Address(address);
        // Addresses at or above the end of user space name no mapping, whatever the listing holds
        // there.
        const MapsRegion* mapping =
            space != nullptr && where < handle->UserTop() ? space->MappingAt(where) : nullptr;
        // Anonymous memory has no path and gives 0, the same as an address that is not mapped.
        if (mapping == nullptr || mapping->path.empty()) {
            return 0;
        }
        const std::size_t copied = std::min<std::size_t>(mapping->path.size(), size - 1);
        std::memcpy(fileName, mapping->path.data(), copied);
        fileName[copied] = '\0';
        return static_cast<DWORD>(copied);
    }

    BOOL EnumProcessMappings(HANDLE process, std::vector<PROCESS_MAPPING>* mappings,
                             ULONGLONG* userTop) override {
        const auto handle = m_handles.Find(process);
        if (!handle || !handle->Grants(PROCESS_QUERY_INFORMATION) || mappings == nullptr) {
            return FALSE;
        }
        // Covers the whole address space, independent of the window, and comes from the same
        // snapshot as the other queries, so their answers agree with each other.
        const LinuxAddressSpace* space = handle->AddressSpace();
        if (space == nullptr) {
            return FALSE;
        }
        *mappings = space->ProcessMappings();
        if (userTop != nullptr) {
            *userTop = handle->UserTop();
        }
        return TRUE;
    }

    BOOL GetProcessAccessProblem(DWORD processId, PROCESS_ACCESS_PROBLEM* problem) override {
        if (problem == nullptr) {
            return FALSE;
        }
        *problem = ValidPid(processId) ? ExplainProcessRefusal(static_cast<pid_t>(processId))
                                       : AccessProblemOf(ACCESS_PROBLEM_EXITED);
        return TRUE;
    }

    BOOL GetPageAccessProblem(HANDLE process, LPCVOID address,
                              PROCESS_ACCESS_PROBLEM* problem) override {
        const auto handle = m_handles.Find(process);
        if (!handle || !handle->Grants(PROCESS_QUERY_INFORMATION) || problem == nullptr ||
            Address(address) >= kWindowSize) {
            return FALSE;
        }
        // A process that refuses reads now is itself the cause, whatever its page holds.
        if (!RemoteMemoryReadable(static_cast<pid_t>(handle->Pid()))) {
            return FALSE;
        }
        const std::uint64_t where = handle->Window() + Address(address);
        // The mappings of now are used, not the snapshot: the question is why the page is refused
        // at this moment.
        ListedNow now;
        const RemoteTarget target = TargetAsNow(*handle, &now);
        // The kernel is asked about this one address where it can be; the mappings are
        // listed only where it cannot.
        if (handle->MapsFd() >= 0) {
            // Three outcomes: a mapping; ENOENT, when nothing is mapped at the address, which is
            // explained with a null mapping; or another error. ESRCH means that the process has
            // gone, and the rest fall through to the full listing. errno has to be read before
            // another call can change it.
            const std::optional<MapsRegion> mapping = QueryMapping(handle->MapsFd(), where, false);
            if (mapping || errno == ENOENT) {
                *problem = ExplainPageRefusal(target, mapping ? &*mapping : nullptr, where);
                return TRUE;
            }
            if (errno == ESRCH) {
                return FALSE;
            }
        }
        // Fills now through the target's function; the mapping found below points into it, so now
        // has to stay alive until the explanation is made.
        const LinuxAddressSpace* space = target.listing();
        if (space == nullptr) {
            return FALSE;
        }
        *problem = where < handle->UserTop()
                       ? ExplainPageRefusal(target, space->MappingAt(where), where)
                       : AccessProblemOf(ACCESS_PROBLEM_PAGE_UNMAPPED);
        return TRUE;
    }

    int SpawnChildProcess(const std::vector<std::string>& argv, DWORD* processId) override {
        return SpawnChild(argv, processId);
    }

    BOOL GetChildExitCode(DWORD processId, DWORD* exitCode) override {
        return ChildExitCode(processId, exitCode);
    }

    BOOL TerminateChildProcess(DWORD processId) override { return TerminateChild(processId); }

    BOOL QueryPageResidency(HANDLE process, ULONGLONG start, DWORD pages, BYTE* residency,
                            int* error) override {
        const auto handle = m_handles.Find(process);
        // Stands as the error when an argument or the right is at fault. Pagemap and the reader
        // replace it with their own.
        int failure = EINVAL;
        if (handle && handle->Grants(PROCESS_QUERY_INFORMATION) && residency != nullptr &&
            start % PageSize() == 0) {
            // Filled first, so pages that a failed read did not reach are unknown and not left
            // with old bytes.
            std::fill(residency, residency + pages, PAGE_RESIDENCY_UNKNOWN);
            const int pagemap = handle->Pagemap(&failure);
            const std::uint64_t first = start / PageSize();
            // Page numbers are used from here on: with 4 KB pages, start 0x10000 and 4 pages ask
            // about [16, 20). The spans come from the handle's snapshot while the entries are read
            // now. On success the caller's error is left as it was.
            if (pagemap >= 0 &&
                ReadPageResidency(
                    pagemap, first, pages, residency, &failure, static_cast<pid_t>(handle->Pid()),
                    PrivateAnonymousPages(handle->AddressSpace(), first, first + pages))) {
                return TRUE;
            }
        }
        if (error != nullptr) {
            *error = failure;
        }
        return FALSE;
    }

    BOOL QueryPageFrames(HANDLE process, ULONGLONG start, DWORD pages, DWORD what,
                         PAGE_FRAME* frames, PAGE_FRAME_RESULT* result) override {
        const auto handle = m_handles.Find(process);
        if (result == nullptr) {
            return FALSE;
        }
        *result = PAGE_FRAME_RESULT();
        // Set before the checks so that a refused argument reports EINVAL; opening the pagemap
        // then overwrites it with 0 or its own error.
        result->Error = EINVAL;
        if (!handle || !handle->Grants(PROCESS_QUERY_INFORMATION) || frames == nullptr ||
            start % PageSize() != 0) {
            return FALSE;
        }
        const int pagemap = handle->Pagemap(&result->Error);
        const std::uint64_t first = start / PageSize();
        if (pagemap < 0) {
            // The caller's array is cleared, so it does not show old frames beside the error.
            std::fill(frames, frames + pages, PAGE_FRAME());
            return FALSE;
        }
        return ReadPageFrames(pagemap, static_cast<pid_t>(handle->Pid()), first, pages, what,
                              PrivateAnonymousPages(handle->AddressSpace(), first, first + pages),
                              frames, result)
                   ? TRUE
                   : FALSE;
    }

    BOOL QueryPageListSizes(HANDLE process, ULONGLONG start, ULONGLONG end, PAGE_LIST_SIZES* sizes,
                            PAGE_FRAME_RESULT* result) override {
        const auto handle = m_handles.Find(process);
        if (result == nullptr || sizes == nullptr) {
            return FALSE;
        }
        *result = PAGE_FRAME_RESULT();
        *sizes = PAGE_LIST_SIZES();
        result->Error = EINVAL;
        // Both ends must lie on page boundaries, and an empty range (start equal to end) is
        // accepted.
        if (!handle || !handle->Grants(PROCESS_QUERY_INFORMATION) || start % PageSize() != 0 ||
            end % PageSize() != 0 || end < start) {
            return FALSE;
        }
        const int pagemap = handle->Pagemap(&result->Error);
        if (pagemap < 0) {
            return FALSE;
        }
        const auto pid = static_cast<pid_t>(handle->Pid());
        // The function gives the private anonymous pages for whatever range of page numbers it is
        // asked about. The handle lists its mappings once, so a further request costs a binary
        // search and not another read of maps.
        return SumPageLists(
                   pagemap, pid, start, end, PageSize(),
                   [&](std::uint64_t first, std::uint64_t last) {
                       return PrivateAnonymousPages(handle->AddressSpace(), first, last);
                   },
                   sizes, result)
                   ? TRUE
                   : FALSE;
    }

    BOOL GetPageFramesProblem(PROCESS_ACCESS_PROBLEM* problem) override {
        if (problem == nullptr) {
            return FALSE;
        }
        *problem = ExplainFramesRefusal();
        return TRUE;
    }

    BOOL QueryMappingSizes(HANDLE process, std::vector<PROCESS_MAPPING_SIZES>* sizes,
                           int* error) override {
        // A large process's listing runs to tens of megabytes: it is parsed as it comes.
        SmapsReader reader;
        // The sizes are handed over after the entry has been read to its end and found still live,
        // so a failed call leaves the caller's list as it was.
        if (sizes == nullptr ||
            !ReadSizesEntry(process, "smaps", error,
                            [&reader](std::string_view piece) { return reader.Feed(piece); })) {
            return FALSE;
        }
        *sizes = reader.Finish();
        return TRUE;
    }

    std::shared_ptr<ProcessSymbols>
    OpenProcessSymbols(HANDLE process, const std::vector<PROCESS_MAPPING>* mappings) override {
        const auto handle = m_handles.Find(process);
        if (!handle || !handle->Grants(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ)) {
            return nullptr;
        }
        std::vector<MapsRegion> regions;
        if (mappings != nullptr) {
            // A scan's: the process's maps are not read again. Only mappings that rise, each
            // above the one before, can be searched.
            for (const PROCESS_MAPPING& mapping : *mappings) {
                // Mappings that touch are fine: 0x1000-0x2000 may be followed by 0x2000-0x3000,
                // but not by one that starts at 0x1800. Empty and reversed ranges are refused as
                // well.
                if (mapping.End <= mapping.Start ||
                    (!regions.empty() && mapping.Start < regions.back().end)) {
                    // One bad entry discards the whole list, and the empty result leads to the
                    // handle's own listing below.
                    regions.clear();
                    break;
                }
                regions.push_back(MapsRegionOf(mapping));
            }
        }
        if (regions.empty()) {
            const LinuxAddressSpace* space = handle->AddressSpace();
            if (space == nullptr) {
                return nullptr;
            }
            // A copy, because the symbols take ownership of their regions and the snapshot stays
            // with the handle.
            regions = space->Regions();
        }
        // The symbols read the process's memory through this handle for as long as they live.
        return MakeLinuxProcessSymbols(
            static_cast<pid_t>(handle->Pid()), std::move(regions),
            [handle](std::uint64_t address, void* out, std::size_t size) {
                // The function holds the shared pointer by value, so the descriptors stay open
                // even after CloseHandle. It returns what one run copied, which may be less than
                // size: a run that ends at untouched or unreadable memory stops there.
                return ReadRemoteRun(handle->Target(), address, static_cast<char*>(out), size,
                                     address + size)
                    .copied;
            });
    }

    BOOL QueryProcessSizes(HANDLE process, PROCESS_MAPPING_SIZES* totals, int* error) override {
        // The limited right is enough here, so this works for handles whose process would refuse
        // its maps.
        const auto handle = QueryHandle(process);
        int failure = EINVAL;
        if (handle && totals != nullptr) {
            const int folder = handle->FolderFd();
            // The rollup is one short entry: one read into a buffer of a bounded size. Through
            // the folder it names this process alone, and a process that has ended meanwhile
            // fails the read.
            char text[kRollupBytes];
            const ssize_t got = ReadEntryOnce(folder, "smaps_rollup", text, sizeof text, &failure);
            if (got >= 0) {
                // A read that fills all 8192 bytes may have been cut, so it is not parsed and ends
                // as EIO. Text that can't be parsed gives EIO too, and a read of 0 bytes gives
                // ESRCH.
                const std::optional<PROCESS_MAPPING_SIZES> parsed =
                    static_cast<std::size_t>(got) < sizeof text
                        ? ParseSmapsRollup(std::string_view(text, static_cast<std::size_t>(got)))
                        : std::nullopt;
                // An empty rollup is a process without memory: a kernel thread, or one that
                // has just exited.
                failure = parsed ? 0 : got == 0 ? ESRCH : EIO;
                if (parsed) {
                    *totals = *parsed;
                }
            }
        }
        if (error != nullptr) {
            *error = failure;
        }
        // failure starts as EINVAL, so a missing handle or null totals also ends as FALSE.
        return failure == 0;
    }

    BOOL QueryProcessIdentity(HANDLE process, PROCESS_IDENTITY* identity) override {
        const auto handle = QueryHandle(process);
        const int folder = handle ? handle->FolderFd() : -1;
        struct stat entry {};
        // fstat on the open folder asks about the process the handle was opened for, and its owner
        // gives the user without reading any entry.
        if (folder < 0 || identity == nullptr || ::fstat(folder, &entry) != 0) {
            return FALSE;
        }
        PROCESS_IDENTITY found;
        // The kernel gives a process's folder to its effective user, or to root when the
        // process is not dumpable: only then does its status say more.
        found.Uid = static_cast<DWORD>(entry.st_uid);
        int error = 0;
        if (entry.st_uid == 0) {
            char status[kStatusBytes];
            const ssize_t got = ReadEntryOnce(folder, "status", status, sizeof status, &error);
            // A failed read is parsed as empty text. If the result is not valid, the folder's
            // owner stands and the process is treated as an ordinary one.
            const ProcStatus parsed =
                ParseProcStatus(std::string_view(status, got > 0 ? std::size_t(got) : 0));
            // The second id on the Uid line is the effective user. The states Z and X are left out
            // of the guess about kernel threads, since an ended process has given up its memory
            // and would look just like one.
            if (parsed.valid) {
                found.Uid = static_cast<DWORD>(parsed.uids[1]);
                // Every kernel thread's folder is root's. Without the Kthread line (before
                // Linux 6.1) a living process without an address space is one.
                found.KernelThread = parsed.kernelThread.value_or(
                    !parsed.hasMemory && parsed.state != 'Z' && parsed.state != 'X');
            }
            // A kernel thread has no command line, so it is returned here with the flag set and no
            // name in brackets.
            if (found.KernelThread) {
                *identity = std::move(found);
                return TRUE;
            }
        }
        char bytes[kCommandLineBytes];
        const ssize_t got = ReadEntryOnce(folder, "cmdline", bytes, sizeof bytes, &error);
        if (got > 0) {
            // A command line of exactly 4096 bytes is marked as cut as well, since one read can't
            // tell it from a longer one.
            found.CommandLineCut = static_cast<std::size_t>(got) == sizeof bytes;
            found.CommandLine = CommandLineText(std::string_view(bytes, std::size_t(got)));
        }
        // A zombie, or a program that has blanked its arguments, has no command line to show. Its
        // short name stands in, in brackets as ps prints it: "sleep\n" becomes "[sleep]".
        if (found.CommandLine.empty()) {
            char name[kNameBytes];
            const ssize_t length = ReadEntryOnce(folder, "comm", name, sizeof name, &error);
            if (length <= 0) {
                return FALSE;
            }
            std::string_view text(name, static_cast<std::size_t>(length));
            // back() is valid here because a length of 0 has already returned.
            if (text.back() == '\n') {
                text.remove_suffix(1);
            }
            found.CommandLine = "[" + std::string(text) + "]";
            // Clears a mark left by a full buffer that gave no text; the name in brackets is
            // whole.
            found.CommandLineCut = false;
        }
        *identity = std::move(found);
        return TRUE;
    }

    BOOL LookupAccountName(DWORD uid, std::string* name) override {
        if (name == nullptr) {
            return FALSE;
        }
        *name = UserName(uid);
        // An empty name means that the id has no known account; the caller's string has been
        // overwritten by then.
        return name->empty() ? FALSE : TRUE;
    }

    BOOL QuerySystemMemory(SYSTEM_MEMORY* memory) override {
        // ReadEntryOnce works relative to a folder, and /proc itself serves as that folder for the
        // system-wide entry.
        const UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        char text[kMeminfoBytes];
        int error = 0;
        // A null argument or a failed open gives -1. That fails the test below, as does a read
        // that fills the buffer, so memory is written only from text that was read whole.
        const ssize_t got = memory != nullptr && proc.Valid()
                                ? ReadEntryOnce(proc.Get(), "meminfo", text, sizeof text, &error)
                                : -1;
        const std::optional<SYSTEM_MEMORY> parsed =
            got > 0 && static_cast<std::size_t>(got) < sizeof text
                ? ParseMeminfo(std::string_view(text, static_cast<std::size_t>(got)))
                : std::nullopt;
        if (!parsed) {
            return FALSE;
        }
        *memory = *parsed;
        return TRUE;
    }

    int HoldProcess(DWORD processId, PROCESS_HOLD* hold) override {
        return LinuxHoldProcess(processId, hold);
    }
    BOOL ReleaseProcess(PROCESS_HOLD* hold) override { return LinuxReleaseProcess(hold); }

private:
    // Reads a sizes entry of the handle's process afresh and whole, handing each piece to
    // take, which gives back how much of it it took (the rest comes again, at the front of
    // the next piece). An entry whose process exits during the read ends early as if whole,
    // and then no longer gives text again.
    template <typename Take>
    bool ReadSizesEntry(HANDLE process, const char* name, int* error, Take&& take) {
        int failure = EINVAL;
        const auto handle = m_handles.Find(process);
        if (handle && handle->Grants(PROCESS_QUERY_INFORMATION)) {
            // Opened anew at each call, unlike the handle's maps entry, so reading starts at the
            // beginning.
            const UniqueFd fd = OpenForReading(handle->FolderFd(), name);
            failure = fd.Valid() ? ReadPieces(fd.Get(), take) : errno;
            // Asked of the same descriptor that was just read: a new one would not tell whether
            // this listing was cut short.
            if (failure == 0 && !ListingStillLive(fd.Get())) {
                failure = ESRCH;
            }
        }
        if (error != nullptr) {
            *error = failure;
        }
        return failure == 0;
    }

    // 0, or the errno value of a failed read.
    template <typename Take> static int ReadPieces(int fd, Take& take) {
        std::vector<char> buffer(256 * 1024);
        std::size_t held = 0;
        for (;;) {
            // Must come before the read: with no space left, the read would ask for 0 bytes and
            // get 0, which would be taken for the end of the file.
            if (held == buffer.size()) {
                // One line longer than the buffer (a very long path): make room for it.
                buffer.resize(buffer.size() * 2);
            }
            const ssize_t got = ReadSome(fd, buffer.data() + held, buffer.size() - held);
            if (got < 0) {
                return errno;
            }
            if (got == 0) {
                // The last piece may lack its line end. What take gives back no longer matters, as
                // nothing follows.
                take(std::string_view(buffer.data(), held));
                return 0;
            }
            held += static_cast<std::size_t>(got);
            const std::size_t taken = take(std::string_view(buffer.data(), held));
            // Moves the rest to the front; the ranges may overlap, hence memmove. With 100 bytes
            // held and 70 taken, 30 move down and the next read adds to them at offset 30. take
            // must not claim more than it was given, or held would wrap around.
            std::memmove(buffer.data(), buffer.data() + taken, held - taken);
            held -= taken;
        }
    }

    // Any single right the process can be asked for, or all of them at once. Writing is
    // never granted: nothing here writes another process.
    static bool Grantable(DWORD desiredAccess) {
        // Accepted before the tests below, which refuse any mask that has PROCESS_VM_WRITE in it.
        if (desiredAccess == PROCESS_ALL_ACCESS) {
            return true;
        }
        // An empty mask is refused, as is one with a bit outside the known rights. The limited
        // query right is added to the known bits by name, so it passes whether or not the full
        // mask has it.
        return desiredAccess != 0 &&
               (desiredAccess & ~(PROCESS_ALL_ACCESS | PROCESS_QUERY_LIMITED_INFORMATION)) == 0 &&
               (desiredAccess & PROCESS_VM_WRITE) == 0;
    }

    // A handle that may look at its process's sizes and identity (through its /proc folder),
    // or null.
    std::shared_ptr<LinuxProcessHandle> QueryHandle(HANDLE process) const {
        auto handle = m_handles.Find(process);
        // Two separate tests, because Grants wants every bit it is given: one call with both
        // rights joined would refuse a handle that has just one of them.
        return handle && (handle->Grants(PROCESS_QUERY_INFORMATION) ||
                          handle->Grants(PROCESS_QUERY_LIMITED_INFORMATION))
                   ? handle
                   : nullptr;
    }

    static std::optional<DWORD> ParsePid(const char* name) {
        DWORD pid = 0;
        if (*name == '\0') {
            return std::nullopt;
        }
        for (const char* c = name; *c != '\0'; ++c) {
            // The limit is 429496728: ten times that plus 9 is 4294967289, which still fits in 32
            // bits. A larger value is refused before it can wrap round to some other process's id.
            if (*c < '0' || *c > '9' || pid > (UINT32_MAX - 9) / 10) {
                return std::nullopt;
            }
            pid = pid * 10 + static_cast<DWORD>(*c - '0');
        }
        return pid;
    }

    // Has its own lock, so the methods here use it from several threads without another one.
    LinuxHandleTable m_handles;
};

} // namespace

ProcessServices& LinuxProcessServices() {
    // Created at the first call and shared by all callers, so a handle opened through one
    // reference can be used through any other.
    static LinuxServices services;
    return services;
}
