// Process handles of the Linux process services: what one handle grants, the address-space
// snapshot it reads once, the window it looks through, and the table of live handles.
#pragma once

#include "platform/process/linux_address_space.h"
#include "platform/process/linux_proc.h"
#include "platform/process/linux_remote_read.h"
#include "platform/win_types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

class LinuxProcessHandle {
public:
    // maps is the process's maps entry when the caller has opened it already. A handle with
    // the read right holds the process from here on (see Target).
    LinuxProcessHandle(DWORD pid, DWORD rights, UniqueFd folder, UniqueFd maps = UniqueFd());

    DWORD Pid() const { return m_pid; }
    // The process's /proc folder; invalid (-1) when it could not be opened.
    int FolderFd() const { return m_folder.Get(); }
    // The maps entry opened with the handle; -1 when there is none.
    int MapsFd() const { return m_maps.Get(); }

    // What reads through this handle read: the process as it was when the handle was opened,
    // held by a pidfd and by its pagemap and maps entries opened then.
    RemoteTarget Target();
    bool Grants(DWORD rights) const { return (m_rights & rights) == rights; }

    // The process's mappings as they were at the first call; null when they could not be
    // read whole (the process has gone or changed its program meanwhile, or access was
    // refused).
    const LinuxAddressSpace* AddressSpace();

    // The process's mappings as they are now (without modules), read anew at each call;
    // nothing when they cannot be read whole.
    std::optional<LinuxAddressSpace> MappingsNow();

    // Whether /proc/<pid>/exe could be read when the snapshot was taken.
    bool ExecutableKnown();

    // End of the process's user space.
    std::uint64_t UserTop();

    // The base of the 4 GB window that queries and reads look through; 0 at first.
    std::uint64_t Window() const { return m_window.load(std::memory_order_relaxed); }
    void SetWindow(std::uint64_t base) { m_window.store(base, std::memory_order_relaxed); }

    // The process's pagemap, opened at the first call and kept; -1, with errno's value in
    // error, when it cannot be opened (the kernel checks the memory-read right there).
    int Pagemap(int* error);

private:
    void LoadOnce(); // with m_mutex held
    // The mappings as the held maps entry gives them now, with m_mutex held.
    std::optional<std::vector<MapsRegion>> ListMappings();

    const DWORD m_pid;
    const DWORD m_rights;
    const UniqueFd m_folder;
    UniqueFd m_maps;
    UniqueFd m_pidfd;
    std::atomic<std::uint64_t> m_window{0};

    std::mutex m_mutex;
    bool m_loaded = false;
    bool m_executableKnown = false;
    std::optional<LinuxAddressSpace> m_space;
    std::optional<std::uint64_t> m_userTop;
    bool m_pagemapTried = false;
    UniqueFd m_pagemap;
    int m_pagemapError = 0;
};

// Live handles by value. Values are never reused, so a closed handle stays refused.
class LinuxHandleTable {
public:
    HANDLE Add(std::shared_ptr<LinuxProcessHandle> handle);
    // Null for a handle that is not open.
    std::shared_ptr<LinuxProcessHandle> Find(HANDLE handle) const;
    bool Remove(HANDLE handle);

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<LinuxProcessHandle>> m_live;
    std::uintptr_t m_next = 0x100;
};
