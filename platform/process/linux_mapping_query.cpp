#include "platform/process/linux_mapping_query.h"

#include <atomic>
#include <cerrno>
#include <sys/ioctl.h>
#include <vector>

namespace {

// The kernel's record of PROCMAP_QUERY.
struct ProcmapQuery {
    std::uint64_t size; // of this record
    std::uint64_t queryFlags;
    std::uint64_t queryAddress;
    std::uint64_t start; // out, as are the fields down to buildIdSize
    std::uint64_t end;
    std::uint64_t flags;
    std::uint64_t pageSize;
    std::uint64_t offset;
    std::uint64_t inode;
    std::uint32_t deviceMajor;
    std::uint32_t deviceMinor;
    std::uint32_t nameSize; // in: room at nameAddress; out: the name's length with its NUL
    std::uint32_t buildIdSize;
    std::uint64_t nameAddress;
    std::uint64_t buildIdAddress;
};
static_assert(sizeof(ProcmapQuery) == 104);
// _IOWR('f', 17, 104 bytes)
constexpr unsigned long kProcmapQuery =
    (3UL << 30) | (sizeof(ProcmapQuery) << 16) | (static_cast<unsigned long>('f') << 8) | 17;
constexpr std::uint64_t kReadable = 0x01;
constexpr std::uint64_t kWritable = 0x02;
constexpr std::uint64_t kExecutable = 0x04;
constexpr std::uint64_t kShared = 0x08;
constexpr std::uint64_t kCoveringOrNext = 0x10;

std::atomic<bool> g_use{true};

} // namespace

void UseMappingQuery(bool use) {
    g_use.store(use);
}

std::optional<MapsRegion> QueryMapping(int mapsFd, std::uint64_t address, bool orNext) {
    if (!g_use.load()) {
        errno = ENOTTY;
        return std::nullopt;
    }
    thread_local std::vector<char> name(4096);
    for (;;) {
        ProcmapQuery query{};
        query.size = sizeof query;
        query.queryFlags = orNext ? kCoveringOrNext : 0;
        query.queryAddress = address;
        query.nameAddress = reinterpret_cast<std::uintptr_t>(name.data());
        query.nameSize = static_cast<std::uint32_t>(name.size());
        if (::ioctl(mapsFd, kProcmapQuery, &query) != 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == ENAMETOOLONG && name.size() < (std::size_t{1} << 20)) {
                name.resize(name.size() * 4);
                continue;
            }
            return std::nullopt;
        }
        MapsRegion region;
        region.start = query.start;
        region.end = query.end;
        region.read = (query.flags & kReadable) != 0;
        region.write = (query.flags & kWritable) != 0;
        region.execute = (query.flags & kExecutable) != 0;
        region.shared = (query.flags & kShared) != 0;
        region.offset = query.offset;
        region.deviceMajor = query.deviceMajor;
        region.deviceMinor = query.deviceMinor;
        region.inode = query.inode;
        if (query.nameSize > 1) {
            region.path.assign(name.data(), query.nameSize - 1);
        }
        return region;
    }
}
