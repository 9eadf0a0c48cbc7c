// The routing of process services between cores and live processes: calls that name a core's
// process id or one of its handles go to the core services, everything else to the services
// that were in use before the first core was opened.
#include "platform/process/core_processes.h"

#include "platform/process/core_process_services.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Forwards each call to one of two services and keeps no state but the two references. It owns
// neither side, so both must outlive it.
class RoutedProcessServices final : public ProcessServices {
public:
    RoutedProcessServices(ProcessServices& live, CoreProcessServices& cores)
        : m_live(live), m_cores(cores) {}

    BOOL EnumProcesses(DWORD* processIds, DWORD bufferBytes, DWORD* bytesReturned) override {
        // The live processes, then the cores in the room that is left.
        if (!m_live.EnumProcesses(processIds, bufferBytes, bytesReturned)) {
            return FALSE;
        }
        // The cores' ids go right behind the live ones. With a buffer of 40 bytes and 12 used by
        // three live ids, the cores write from index 3 with 28 bytes of room, and the total
        // becomes 12 + more. A buffer filled by live ids leaves them 0 bytes.
        DWORD more = 0;
        const DWORD used = *bytesReturned;
        if (!m_cores.EnumProcesses(processIds + used / sizeof(DWORD), bufferBytes - used, &more)) {
            return FALSE;
        }
        *bytesReturned = used + more;
        return TRUE;
    }
    // Only the opening goes by process id. The handle that comes back carries the core bit or
    // lacks it, and later calls are routed by that alone.
    HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid) override {
        return ByPid(pid).OpenProcess(access, inherit, pid);
    }
    BOOL CloseHandle(HANDLE h) override { return By(h).CloseHandle(h); }
    BOOL EnumProcessModules(HANDLE h, HMODULE* modules, DWORD bytes, DWORD* needed) override {
        return By(h).EnumProcessModules(h, modules, bytes, needed);
    }
    DWORD GetModuleFileNameExA(HANDLE h, HMODULE module, LPSTR name, DWORD size) override {
        return By(h).GetModuleFileNameExA(h, module, name, size);
    }
    // A system-wide question has no process to route by, so the machine answers it, also while
    // cores are open.
    void GetSystemInfo(SYSTEM_INFO* info) override { m_live.GetSystemInfo(info); }
    SIZE_T VirtualQueryEx(HANDLE h, LPCVOID address, MEMORY_BASIC_INFORMATION* buffer,
                          SIZE_T length) override {
        return By(h).VirtualQueryEx(h, address, buffer, length);
    }
    BOOL ReadProcessMemory(HANDLE h, LPCVOID address, LPVOID buffer, SIZE_T size,
                           SIZE_T* read) override {
        return By(h).ReadProcessMemory(h, address, buffer, size, read);
    }
    BOOL ReadProcessMemoryRun(HANDLE h, ULONGLONG address, LPVOID buffer, SIZE_T size,
                              ULONGLONG limit, PROCESS_READ* result) override {
        return By(h).ReadProcessMemoryRun(h, address, buffer, size, limit, result);
    }
    // Forwarded like the rest, so that any override of the chosen services is used instead of the
    // base class's version running on this object.
    BOOL ReadProcessMemorySpans(HANDLE h, const PROCESS_READ_SPAN* spans, SIZE_T count, BOOL zeroed,
                                std::vector<PROCESS_READ_GAP>* unreadable) override {
        return By(h).ReadProcessMemorySpans(h, spans, count, zeroed, unreadable);
    }
    BOOL SetAddressWindow(HANDLE h, ULONGLONG base) override {
        return By(h).SetAddressWindow(h, base);
    }
    BOOL EnumAddressWindows(HANDLE h, ULONGLONG* bases, DWORD bytes, DWORD* needed) override {
        return By(h).EnumAddressWindows(h, bases, bytes, needed);
    }
    DWORD GetMappedFileNameA(HANDLE h, LPCVOID address, LPSTR name, DWORD size) override {
        return By(h).GetMappedFileNameA(h, address, name, size);
    }
    BOOL EnumProcessMappings(HANDLE h, std::vector<PROCESS_MAPPING>* mappings,
                             ULONGLONG* userTop) override {
        return By(h).EnumProcessMappings(h, mappings, userTop);
    }
    BOOL GetProcessAccessProblem(DWORD pid, PROCESS_ACCESS_PROBLEM* problem) override {
        return ByPid(pid).GetProcessAccessProblem(pid, problem);
    }
    BOOL GetPageAccessProblem(HANDLE h, LPCVOID address, PROCESS_ACCESS_PROBLEM* problem) override {
        return By(h).GetPageAccessProblem(h, address, problem);
    }
    // A core cannot start anything, so children are live processes; their ids lie below the core
    // range, and the two child calls below reach the same services again through ByPid.
    int SpawnChildProcess(const std::vector<std::string>& argv, DWORD* pid) override {
        return m_live.SpawnChildProcess(argv, pid);
    }
    BOOL GetChildExitCode(DWORD pid, DWORD* code) override {
        return ByPid(pid).GetChildExitCode(pid, code);
    }
    BOOL TerminateChildProcess(DWORD pid) override { return ByPid(pid).TerminateChildProcess(pid); }
    BOOL QueryPageResidency(HANDLE h, ULONGLONG start, DWORD pages, BYTE* residency,
                            int* error) override {
        return By(h).QueryPageResidency(h, start, pages, residency, error);
    }
    BOOL QueryPageFrames(HANDLE h, ULONGLONG start, DWORD pages, DWORD what, PAGE_FRAME* frames,
                         PAGE_FRAME_RESULT* result) override {
        return By(h).QueryPageFrames(h, start, pages, what, frames, result);
    }
    BOOL QueryPageListSizes(HANDLE h, ULONGLONG start, ULONGLONG end, PAGE_LIST_SIZES* sizes,
                            PAGE_FRAME_RESULT* result) override {
        return By(h).QueryPageListSizes(h, start, end, sizes, result);
    }
    // Whether this program may read frames at all is the machine's answer.
    BOOL GetPageFramesProblem(PROCESS_ACCESS_PROBLEM* problem) override {
        return m_live.GetPageFramesProblem(problem);
    }
    BOOL QueryMappingSizes(HANDLE h, std::vector<PROCESS_MAPPING_SIZES>* sizes,
                           int* error) override {
        return By(h).QueryMappingSizes(h, sizes, error);
    }
    BOOL QueryProcessSizes(HANDLE h, PROCESS_MAPPING_SIZES* totals, int* error) override {
        return By(h).QueryProcessSizes(h, totals, error);
    }

    BOOL QueryProcessIdentity(HANDLE h, PROCESS_IDENTITY* identity) override {
        return By(h).QueryProcessIdentity(h, identity);
    }
    BOOL LookupAccountName(DWORD uid, std::string* name) override {
        return m_live.LookupAccountName(uid, name);
    }
    BOOL QuerySystemMemory(SYSTEM_MEMORY* memory) override {
        return m_live.QuerySystemMemory(memory);
    }
    int HoldProcess(DWORD pid, PROCESS_HOLD* hold) override {
        return ByPid(pid).HoldProcess(pid, hold);
    }
    // The hold names its process, so it must not be null. A hold with process id 0 goes to the
    // live services.
    BOOL ReleaseProcess(PROCESS_HOLD* hold) override {
        return ByPid(hold->ProcessId).ReleaseProcess(hold);
    }
    std::shared_ptr<ProcessSymbols>
    OpenProcessSymbols(HANDLE h, const std::vector<PROCESS_MAPPING>* mappings) override {
        return By(h).OpenProcessSymbols(h, mappings);
    }

private:
    // The range decides, not whether such a core exists: 0x7F000005 goes to the core services even
    // if it was never given out, while 4194304 goes to the live ones.
    ProcessServices& ByPid(DWORD pid) {
        return IsCoreProcessId(pid) ? static_cast<ProcessServices&>(m_cores) : m_live;
    }
    ProcessServices& By(HANDLE handle) {
        return IsCoreHandle(handle) ? static_cast<ProcessServices&>(m_cores) : m_live;
    }

    ProcessServices& m_live;
    CoreProcessServices& m_cores;
};

// The routings refer to cores, which is declared before them and therefore destroyed after them.
struct Registry {
    // Guards routings and next, so two threads opening cores neither install two routings for one
    // change nor draw the same id.
    std::mutex mutex;
    CoreProcessServices cores;
    // Every routing made is kept: services installed over one may hand it back later.
    std::vector<std::unique_ptr<RoutedProcessServices>> routings;
    // Goes up by one for each core opened and never back, so an id keeps meaning the same core.
    DWORD next = kFirstCoreProcessId;
};

// Built at the first call; the language makes that initialization happen once even when threads
// race for it.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

// The file is opened before the lock is taken, so a slow read holds up no other caller, and a
// failure changes neither the routing nor the next id. The 0 returned then lies outside the core
// range.
DWORD OpenCoreProcess(const std::string& path, std::string* error) {
    std::shared_ptr<const CoreFile> core = CoreFile::Open(path, error);
    if (!core) {
        return 0;
    }
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    // Routing sits in front of whatever serves now (the Linux services, or a test's fake),
    // and again when other services have been put in front of it since.
    if (registry.routings.empty() || &CurrentProcessServices() != registry.routings.back().get()) {
        // The current services must be read before the new routing is installed, or it would
        // forward live calls to itself. The vector holds pointers, so its growth does not move the
        // routings that were handed out by address.
        registry.routings.push_back(
            std::make_unique<RoutedProcessServices>(CurrentProcessServices(), registry.cores));
        // Only a plain pointer is handed over; the registry keeps the ownership.
        SetProcessServices(registry.routings.back().get());
    }
    // The first core gets 0x7F000000. Opening the same path twice gives two ids and two separate
    // processes.
    const DWORD processId = registry.next++;
    registry.cores.AddCore(processId, std::move(core));
    return processId;
}

// Asks the registry directly and not the current services, so it still works when other services
// have been put in front of the routing.
std::optional<CoreProcessSummary> DescribeCoreProcess(DWORD processId) {
    if (!IsCoreProcessId(processId)) {
        return std::nullopt;
    }
    const std::shared_ptr<const CoreFile> core = TheRegistry().cores.CoreOf(processId);
    if (!core) {
        return std::nullopt;
    }
    const CoreLayout& layout = core->Layout();
    CoreProcessSummary summary;
    summary.path = core->Path();
    summary.program = layout.program;
    // Capped before narrowing: a recorded id of 0x100000001 would otherwise turn into 1 and look
    // like a real process.
    summary.pid = static_cast<DWORD>(std::min<std::uint64_t>(layout.pid, 0xFFFFFFFFu));
    summary.signal = layout.signal;
    summary.is32Bit = layout.is32Bit;
    summary.damage = layout.damage;
    return summary;
}

// A core shown as 0x7F000000 that recorded pid 1234 gives 1234. If it recorded none, 0x7F000000
// comes back, and a live 1234 stays 1234.
DWORD RecordedProcessId(DWORD processId) {
    const std::optional<CoreProcessSummary> core = DescribeCoreProcess(processId);
    return core && core->pid != 0 ? core->pid : processId;
}

// A core /tmp/core.7 of program srv with pid 42 and signal 11 gives "[core] /tmp/core.7: srv (pid
// 42, signal 11 SIGSEGV)". Without a signal the bracket ends after the pid.
std::string CoreProcessLabel(const CoreProcessSummary& core) {
    std::string label = "[core] " + core.path + ": " +
                        (core.program.empty() ? std::string("(program unknown)") : core.program) +
                        " (pid " + std::to_string(core.pid);
    if (core.signal != 0) {
        label += ", signal " + std::to_string(core.signal);
        // sigabbrev_np gives the name without its SIG prefix, such as "SEGV", and null for a
        // number that has no name; the label then shows the number alone.
        if (const char* name = sigabbrev_np(core.signal)) {
            label += std::string(" SIG") + name;
        }
    }
    return label + ")";
}
