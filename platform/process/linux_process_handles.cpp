#include "platform/process/linux_process_handles.h"

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/process/linux_userfault_ranges.h"

namespace {

// A descriptor that names the process itself (Linux 5.3 on): it stays with that process
// whatever takes its id later, and becomes readable when it ends.
UniqueFd OpenPidfd(DWORD pid) {
#ifdef SYS_pidfd_open
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
#else
    (void)pid;
    return UniqueFd();
#endif
}

} // namespace

LinuxProcessHandle::LinuxProcessHandle(DWORD pid, DWORD rights, UniqueFd folder, UniqueFd maps)
    : m_pid(pid), m_rights(rights), m_folder(std::move(folder)), m_maps(std::move(maps)) {
    if (!Grants(PROCESS_VM_READ)) {
        return;
    }
    // Held from the start: the pidfd for the process, the entries for the memory it has now
    // (they give nothing once it runs another program).
    m_pidfd = OpenPidfd(pid);
    if (m_folder.Valid()) {
        if (!m_maps.Valid()) {
            m_maps = OpenForReading(m_folder.Get(), "maps");
        }
        m_pagemapTried = true;
        m_pagemap = OpenForReading(m_folder.Get(), "pagemap");
        m_pagemapError = m_pagemap.Valid() ? 0 : errno;
    }
}

RemoteTarget LinuxProcessHandle::Target() {
    RemoteTarget target;
    target.pid = static_cast<pid_t>(m_pid);
    target.pidfd = m_pidfd.Get();
    int error = 0;
    target.pagemapFd = Pagemap(&error);
    target.mapsFd = m_maps.Get();
    target.listing = [this] { return AddressSpace(); };
    return target;
}

int LinuxProcessHandle::Pagemap(int* error) {
    const std::lock_guard lock(m_mutex);
    if (!m_pagemapTried) {
        m_pagemapTried = true;
        m_pagemap = OpenForReading(m_folder.Get(), "pagemap");
        m_pagemapError = m_pagemap.Valid() ? 0 : errno;
    }
    *error = m_pagemapError;
    return m_pagemap.Get();
}

void LinuxProcessHandle::LoadOnce() {
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    if (!m_maps.Valid()) {
        m_maps = OpenForReading(m_folder.Get(), "maps");
    }
    std::optional<std::vector<MapsRegion>> regions = ListMappings();
    if (!regions) {
        return;
    }
    // Only the module list names the executable, and only a handle with both rights lists
    // modules; without it the executable still counts as a module by its code mapping.
    std::string exePath;
    if (Grants(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ)) {
        m_executableKnown = ReadLinkEntry(m_folder.Get(), "exe", exePath);
    }
    m_space.emplace(std::move(*regions), std::move(exePath));
}

std::optional<std::vector<MapsRegion>> LinuxProcessHandle::ListMappings() {
    // The kernel makes the text when it is read, so an entry opened earlier still gives
    // the mappings of now. When the process exits (or runs another program) during the
    // read, the text ends early at a line boundary as if it were whole: only a listing
    // that the same entry still gives afterwards is known to be whole.
    std::string maps;
    if (!m_maps.Valid() || ::lseek(m_maps.Get(), 0, SEEK_SET) != 0 ||
        !ReadWholeFile(m_maps.Get(), maps) || !ListingStillLive(m_maps.Get())) {
        return std::nullopt;
    }
    // What reads learned of the old mappings may no longer hold for these.
    MappingsListed(static_cast<pid_t>(m_pid), maps);
    return ParseMaps(maps);
}

std::optional<LinuxAddressSpace> LinuxProcessHandle::MappingsNow() {
    const std::lock_guard lock(m_mutex);
    if (!m_maps.Valid()) {
        m_maps = OpenForReading(m_folder.Get(), "maps");
    }
    std::optional<std::vector<MapsRegion>> regions = ListMappings();
    if (!regions) {
        return std::nullopt;
    }
    return LinuxAddressSpace(std::move(*regions), std::string());
}

const LinuxAddressSpace* LinuxProcessHandle::AddressSpace() {
    const std::lock_guard lock(m_mutex);
    LoadOnce();
    return m_space ? &*m_space : nullptr;
}

bool LinuxProcessHandle::ExecutableKnown() {
    const std::lock_guard lock(m_mutex);
    LoadOnce();
    return m_executableKnown;
}

std::uint64_t LinuxProcessHandle::UserTop() {
    const std::lock_guard lock(m_mutex);
    LoadOnce();
    if (!m_userTop) {
        // The listing is whole here (a cut one could make a 64-bit process look 32-bit). A
        // 64-bit process has its stack and vdso above 4 GB, a 32-bit one nothing at all, so
        // only a listing that fits below 4 GB asks the executable's header.
        bool is32Bit = !m_space || m_space->FitsLow4GB();
        if (is32Bit) {
            is32Bit = ExecutableIs32Bit(m_folder.Get()).value_or(true);
        }
        m_userTop = is32Bit ? kUserTop32 : kUserEnd64;
    }
    return *m_userTop;
}

HANDLE LinuxHandleTable::Add(std::shared_ptr<LinuxProcessHandle> handle) {
    const std::lock_guard lock(m_mutex);
    const std::uintptr_t value = m_next;
    m_next += 4;
    m_live.emplace(value, std::move(handle));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<LinuxProcessHandle> LinuxHandleTable::Find(HANDLE handle) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_live.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == m_live.end() ? nullptr : found->second;
}

bool LinuxHandleTable::Remove(HANDLE handle) {
    const std::lock_guard lock(m_mutex);
    return m_live.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1;
}
