// The process services over /proc and process_vm_readv. Another process's memory is only
// ever read, through the target's own page protections.
#include "platform/process/linux_process_handles.h"
#include "platform/process/process_services.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

std::uint64_t PageSize() {
    static const std::uint64_t size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Copies from the target's address onwards and returns the number of bytes copied: up to
// the first page that cannot be read. Each page is its own remote element, since the kernel
// stops a partial transfer at the boundary of an element.
std::size_t ReadRemote(pid_t pid, std::uint64_t address, char* buffer, std::size_t size) {
    constexpr std::size_t kPagesPerCall = 256;
    const std::uint64_t page = PageSize();
    std::size_t done = 0;
    while (done < size) {
        iovec remote[kPagesPerCall];
        std::size_t elements = 0;
        std::size_t batch = 0;
        while (elements < kPagesPerCall && done + batch < size) {
            const std::uint64_t at = address + done + batch;
            const std::size_t length = static_cast<std::size_t>(
                std::min<std::uint64_t>(size - done - batch, page - (at & (page - 1))));
            remote[elements++] = {reinterpret_cast<void*>(static_cast<std::uintptr_t>(at)), length};
            batch += length;
        }
        iovec local{buffer + done, batch};
        const ssize_t got = ::process_vm_readv(pid, &local, 1, remote, elements, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        done += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < batch) {
            break;
        }
    }
    return done;
}

bool ValidPid(DWORD pid) {
    return pid != 0 && pid <= static_cast<DWORD>(INT_MAX);
}

class LinuxServices final : public ProcessServices {
public:
    BOOL EnumProcesses(DWORD* processIds, DWORD bufferBytes, DWORD* bytesReturned) override {
        if (bytesReturned == nullptr || (processIds == nullptr && bufferBytes >= sizeof(DWORD))) {
            return FALSE;
        }
        DIR* proc = ::opendir("/proc");
        if (proc == nullptr) {
            return FALSE;
        }
        const DWORD capacity = bufferBytes / sizeof(DWORD);
        DWORD count = 0;
        while (count < capacity) {
            const dirent* entry = ::readdir(proc);
            if (entry == nullptr) {
                break;
            }
            const std::optional<DWORD> pid = ParsePid(entry->d_name);
            if (pid) {
                processIds[count++] = *pid;
            }
        }
        ::closedir(proc);
        *bytesReturned = count * static_cast<DWORD>(sizeof(DWORD));
        return TRUE;
    }

    HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) override {
        if (!ValidPid(processId) || !Grantable(desiredAccess)) {
            return nullptr;
        }
        const bool all = desiredAccess == PROCESS_ALL_ACCESS;
        const bool query = all || (desiredAccess & PROCESS_QUERY_INFORMATION) != 0;
        const bool read = all || (desiredAccess & PROCESS_VM_READ) != 0;
        const bool signal =
            !all && (desiredAccess & ~(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ)) != 0;
        // Memory first, by path: kernel threads have none, and most processes that refuse
        // a right refuse this one, so the common refusal costs one call.
        if (read && !OpenProcEntry(processId, "mem").Valid()) {
            return nullptr;
        }
        // Only the query right looks into /proc later; reads go by process id.
        UniqueFd folder;
        if (query) {
            folder = OpenProcFolder(processId);
            if (!folder.Valid()) {
                return nullptr;
            }
        }
        // The maps entry that proves the query right is kept for the handle's first query.
        UniqueFd maps;
        if (query) {
            maps = OpenForReading(folder.Get(), "maps");
            if (!maps.Valid()) {
                return nullptr;
            }
        }
        if (signal && ::kill(static_cast<pid_t>(processId), 0) != 0) {
            return nullptr;
        }
        return m_handles.Add(std::make_shared<LinuxProcessHandle>(
            processId, desiredAccess, std::move(folder), std::move(maps)));
    }

    BOOL CloseHandle(HANDLE handle) override { return m_handles.Remove(handle) ? TRUE : FALSE; }

    BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bufferBytes,
                            DWORD* bytesNeeded) override {
        const auto handle = m_handles.Find(process);
        if (!handle || !handle->Grants(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ) ||
            bytesNeeded == nullptr || (modules == nullptr && bufferBytes >= sizeof(HMODULE))) {
            return FALSE;
        }
        const LinuxAddressSpace* space = handle->AddressSpace();
        if (space == nullptr || !handle->ExecutableKnown()) {
            return FALSE;
        }
        const std::vector<ModuleInfo>& list = space->Modules();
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
        const auto found =
            module == 0 ? list.begin()
                        : std::find_if(list.begin(), list.end(),
                                       [module](const ModuleInfo& m) { return m.base == module; });
        if (found == list.end()) {
            return 0;
        }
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
        info->dwAllocationGranularity = info->dwPageSize;
        info->dwNumberOfProcessors = static_cast<DWORD>(::sysconf(_SC_NPROCESSORS_ONLN));
    }

    SIZE_T VirtualQueryEx(HANDLE process, LPCVOID address, MEMORY_BASIC_INFORMATION* buffer,
                          SIZE_T length) override {
        const auto handle = m_handles.Find(process);
        if (!handle || !handle->Grants(PROCESS_QUERY_INFORMATION) || buffer == nullptr ||
            length < sizeof(MEMORY_BASIC_INFORMATION)) {
            return 0;
        }
        const auto where = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
        if (where >= kUserTop64) {
            return 0;
        }
        const LinuxAddressSpace* space = handle->AddressSpace();
        if (space == nullptr || !space->Query(where, handle->UserTop(), PageSize(), *buffer)) {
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
        if (size == 0) {
            return TRUE;
        }
        const auto pid = static_cast<pid_t>(handle->Pid());
        const auto start =
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(baseAddress));
        const std::size_t done = ReadRemote(pid, start, static_cast<char*>(buffer), size);
        if (bytesRead != nullptr) {
            *bytesRead = done;
        }
        return done > 0 ? TRUE : FALSE;
    }

private:
    // Any single right the process can be asked for, or all of them at once. Writing is
    // never granted: nothing here writes another process.
    static bool Grantable(DWORD desiredAccess) {
        if (desiredAccess == PROCESS_ALL_ACCESS) {
            return true;
        }
        return desiredAccess != 0 && (desiredAccess & ~PROCESS_ALL_ACCESS) == 0 &&
               (desiredAccess & PROCESS_VM_WRITE) == 0;
    }

    static std::optional<DWORD> ParsePid(const char* name) {
        DWORD pid = 0;
        if (*name == '\0') {
            return std::nullopt;
        }
        for (const char* c = name; *c != '\0'; ++c) {
            if (*c < '0' || *c > '9' || pid > (UINT32_MAX - 9) / 10) {
                return std::nullopt;
            }
            pid = pid * 10 + static_cast<DWORD>(*c - '0');
        }
        return pid;
    }

    LinuxHandleTable m_handles;
};

} // namespace

ProcessServices& LinuxProcessServices() {
    static LinuxServices services;
    return services;
}
