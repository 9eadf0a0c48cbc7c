// The Linux process services against the helper programs, 64-bit and 32-bit: the records
// of each known region, the top of the low 4 GB, the module list and memory reads.
#include "platform/process/process_services.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kPage = HELPER_PAGE_SIZE;

struct ExpectedRecord {
    DWORD state;
    DWORD protect;
    DWORD type;
};

ExpectedRecord Expected(HelperRegionKind kind) {
    switch (kind) {
    case HELPER_PRIVATE_READ_WRITE:
    case HELPER_SPLIT_READ_WRITE:
        return {MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE};
    case HELPER_NO_ACCESS:
        return {MEM_RESERVE, 0, MEM_PRIVATE};
    case HELPER_FILE_READ_ONLY:
        return {MEM_COMMIT, PAGE_READONLY, MEM_MAPPED};
    case HELPER_FILE_COPY_ON_WRITE:
        return {MEM_COMMIT, PAGE_WRITECOPY, MEM_MAPPED};
    case HELPER_SHARED_READ_WRITE:
        return {MEM_COMMIT, PAGE_READWRITE, MEM_MAPPED};
    case HELPER_EXECUTE_ONLY:
        return {MEM_COMMIT, PAGE_EXECUTE, MEM_PRIVATE};
    case HELPER_SPLIT_READ_ONLY:
        return {MEM_COMMIT, PAGE_READONLY, MEM_PRIVATE};
    }
    return {};
}

bool Readable(HelperRegionKind kind) {
    return kind != HELPER_NO_ACCESS && kind != HELPER_EXECUTE_ONLY;
}

LPCVOID At(std::uint64_t address) {
    return reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address));
}

// Closes the handle it holds.
class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() {
        if (m_handle != nullptr) {
            LinuxProcessServices().CloseHandle(m_handle);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

std::string BitsName(const testing::TestParamInfo<HelperBits>& info) {
    return info.param == HelperBits::k64 ? "Helper64" : "Helper32";
}

class HelperTest : public testing::TestWithParam<HelperBits> {
protected:
    void SetUp() override { ASSERT_TRUE(m_helper.Start(GetParam())) << m_helper.Error(); }

    bool Wide() const { return GetParam() == HelperBits::k64; }
    std::uint64_t UserTop() const { return Wide() ? 0x100000000ULL : 0xFFFFE000ULL; }

    HANDLE Open(DWORD rights) {
        return m_os.OpenProcess(rights, FALSE, static_cast<DWORD>(m_helper.Pid()));
    }

    // Indices of the layout's regions that this helper maps, in address order.
    std::vector<unsigned> Regions() const {
        std::vector<unsigned> present;
        for (unsigned i = 0; i < HELPER_REGION_COUNT; ++i) {
            if (Wide() || !kHelperRegions[i].wideOnly) {
                present.push_back(i);
            }
        }
        return present;
    }

    bool Query(HANDLE handle, std::uint64_t address, MEMORY_BASIC_INFORMATION& record) {
        record = MEMORY_BASIC_INFORMATION{};
        return m_os.VirtualQueryEx(handle, At(address), &record, sizeof record) == sizeof record;
    }

    ProcessServices& m_os = LinuxProcessServices();
    HelperProcess m_helper;
};

TEST_P(HelperTest, EachRegionHasItsRecordFromItsStartAndFromItsLastPage) {
    const Handle handle(Open(PROCESS_QUERY_INFORMATION));
    ASSERT_NE(handle.Get(), nullptr);
    for (unsigned index : Regions()) {
        const HelperRegion& region = kHelperRegions[index];
        SCOPED_TRACE("region " + std::to_string(index));
        const ExpectedRecord expected = Expected(region.kind);
        const std::uint64_t size = region.pages * kPage;
        const std::uint64_t lastPage = region.address + size - kPage;

        MEMORY_BASIC_INFORMATION record{};
        ASSERT_TRUE(Query(handle.Get(), region.address, record));
        EXPECT_EQ(record.BaseAddress, region.address);
        EXPECT_EQ(record.AllocationBase, region.address);
        EXPECT_EQ(record.RegionSize, size);
        EXPECT_EQ(record.State, expected.state);
        EXPECT_EQ(record.Protect, expected.protect);
        EXPECT_EQ(record.Type, expected.type);

        ASSERT_TRUE(Query(handle.Get(), lastPage + 0x123, record));
        EXPECT_EQ(record.BaseAddress, lastPage);
        EXPECT_EQ(record.RegionSize, kPage);
        EXPECT_EQ(record.State, expected.state);
    }
}

TEST_P(HelperTest, GapsBetweenRegionsAreFree) {
    const Handle handle(Open(PROCESS_QUERY_INFORMATION));
    ASSERT_NE(handle.Get(), nullptr);
    const std::vector<unsigned> regions = Regions();
    for (std::size_t i = 0; i + 1 < regions.size(); ++i) {
        const HelperRegion& region = kHelperRegions[regions[i]];
        const HelperRegion& next = kHelperRegions[regions[i + 1]];
        const std::uint64_t end = region.address + region.pages * kPage;
        if (next.address == end || next.wideOnly) {
            continue; // adjacent, or followed by whatever else the process maps
        }
        SCOPED_TRACE("gap after region " + std::to_string(regions[i]));
        MEMORY_BASIC_INFORMATION record{};
        ASSERT_TRUE(Query(handle.Get(), end, record));
        EXPECT_EQ(record.BaseAddress, end);
        EXPECT_EQ(record.RegionSize, next.address - end);
        EXPECT_EQ(record.State, static_cast<DWORD>(MEM_FREE));
        EXPECT_EQ(record.Protect, static_cast<DWORD>(PAGE_NOACCESS));
        EXPECT_EQ(record.Type, 0u);
    }
}

// The scan's walk: from 0, each record begins where the one before ended, up to the top of
// user space, where the query fails.
TEST_P(HelperTest, RecordsTileUserSpaceUpToItsTop) {
    const Handle handle(Open(PROCESS_QUERY_INFORMATION));
    ASSERT_NE(handle.Get(), nullptr);
    std::uint64_t address = 0;
    MEMORY_BASIC_INFORMATION record{};
    int records = 0;
    while (address < 0x100000000ULL && Query(handle.Get(), address, record)) {
        ASSERT_EQ(record.BaseAddress, address);
        ASSERT_GT(record.RegionSize, 0u);
        ASSERT_EQ(record.RegionSize % kPage, 0u);
        address += record.RegionSize;
        ASSERT_LT(++records, 100000);
    }
    EXPECT_EQ(address, UserTop());
}

TEST_P(HelperTest, TopOfTheLow4GB) {
    const Handle handle(Open(PROCESS_QUERY_INFORMATION));
    ASSERT_NE(handle.Get(), nullptr);
    MEMORY_BASIC_INFORMATION record{};
    if (Wide()) {
        // The helper's own page there.
        ASSERT_TRUE(Query(handle.Get(), 0xFFFFF000, record));
        EXPECT_EQ(record.BaseAddress, 0xFFFFF000u);
        EXPECT_EQ(record.RegionSize, kPage);
        EXPECT_EQ(record.State, static_cast<DWORD>(MEM_COMMIT));
        EXPECT_EQ(record.Protect, static_cast<DWORD>(PAGE_READWRITE));
        EXPECT_EQ(record.Type, static_cast<DWORD>(MEM_PRIVATE));
        EXPECT_FALSE(Query(handle.Get(), 0x100000000ULL, record));
    } else {
        EXPECT_TRUE(Query(handle.Get(), 0xFFFFD000, record));
        EXPECT_FALSE(Query(handle.Get(), 0xFFFFE000, record));
        EXPECT_FALSE(Query(handle.Get(), 0xFFFFF000, record));
    }
}

// Lowest start address of every file in the process's maps, read here independently.
std::map<std::string, std::uint64_t> LowestAddresses(pid_t pid) {
    std::map<std::string, std::uint64_t> lowest;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0;
        int pathAt = 0;
        if (std::sscanf(line.c_str(), "%llx-%*x %*s %*s %*s %*s %n", &start, &pathAt) >= 1 &&
            pathAt > 0 && static_cast<std::size_t>(pathAt) < line.size() && line[pathAt] == '/') {
            lowest.try_emplace(line.substr(static_cast<std::size_t>(pathAt)), start);
        }
    }
    return lowest;
}

std::string ModulePath(ProcessServices& os, HANDLE handle, HMODULE module) {
    char path[4096] = {};
    const DWORD length = os.GetModuleFileNameExA(handle, module, path, sizeof path);
    EXPECT_EQ(length, std::string(path).size());
    return path;
}

TEST_P(HelperTest, ModulesStartWithTheExecutableAndHoldTheCLibrary) {
    const Handle handle(Open(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ));
    ASSERT_NE(handle.Get(), nullptr);
    HMODULE modules[1024] = {};
    DWORD needed = 0;
    ASSERT_TRUE(m_os.EnumProcessModules(handle.Get(), modules, sizeof modules, &needed));
    ASSERT_EQ(needed % sizeof(HMODULE), 0u);
    const std::size_t count = needed / sizeof(HMODULE);
    ASSERT_GE(count, 2u);

    const std::map<std::string, std::uint64_t> lowest = LowestAddresses(m_helper.Pid());
    std::set<std::string> seen;
    bool cLibrary = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = ModulePath(m_os, handle.Get(), modules[i]);
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(seen.insert(path).second) << "listed twice";
        ASSERT_TRUE(lowest.contains(path));
        EXPECT_EQ(modules[i], lowest.at(path));
        const std::string name = std::filesystem::path(path).filename();
        cLibrary = cLibrary || name.starts_with("libc.so") || name.starts_with("libc-");
    }
    EXPECT_EQ(ModulePath(m_os, handle.Get(), modules[0]),
              std::filesystem::canonical(HelperProgram(GetParam())).string());
    EXPECT_TRUE(cLibrary);
}

TEST_P(HelperTest, ModuleListFillsWhatFitsAndTellsWhatIsNeeded) {
    const Handle handle(Open(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ));
    ASSERT_NE(handle.Get(), nullptr);
    HMODULE all[1024] = {};
    DWORD neededAll = 0;
    ASSERT_TRUE(m_os.EnumProcessModules(handle.Get(), all, sizeof all, &neededAll));

    HMODULE few[2] = {0, 0xAAAA};
    DWORD needed = 0;
    ASSERT_TRUE(m_os.EnumProcessModules(handle.Get(), few, sizeof(HMODULE), &needed));
    EXPECT_EQ(needed, neededAll);
    EXPECT_EQ(few[0], all[0]);
    EXPECT_EQ(few[1], 0xAAAAu);
}

TEST_P(HelperTest, ModuleFileNameIsCutToTheBuffer) {
    const Handle handle(Open(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ));
    ASSERT_NE(handle.Get(), nullptr);
    HMODULE modules[1024] = {};
    DWORD needed = 0;
    ASSERT_TRUE(m_os.EnumProcessModules(handle.Get(), modules, sizeof modules, &needed));
    const std::string full = ModulePath(m_os, handle.Get(), modules[0]);

    char small[6];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(m_os.GetModuleFileNameExA(handle.Get(), modules[0], small, 5), 4u);
    EXPECT_EQ(std::string(small), full.substr(0, 4));
    EXPECT_EQ(small[5], 'x');

    EXPECT_EQ(m_os.GetModuleFileNameExA(handle.Get(), modules[0], small, 0), 0u);
    EXPECT_EQ(m_os.GetModuleFileNameExA(handle.Get(), 0x1234, small, sizeof small), 0u);
}

// A 32-bit process has its modules in the low 4 GB, where their pages are image.
TEST_P(HelperTest, ModuleMappingsAreImage) {
    const Handle handle(Open(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ));
    ASSERT_NE(handle.Get(), nullptr);
    HMODULE modules[1024] = {};
    DWORD needed = 0;
    ASSERT_TRUE(m_os.EnumProcessModules(handle.Get(), modules, sizeof modules, &needed));
    int low = 0;
    for (std::size_t i = 0; i < needed / sizeof(HMODULE); ++i) {
        MEMORY_BASIC_INFORMATION record{};
        if (modules[i] < 0x100000000ULL && Query(handle.Get(), modules[i], record)) {
            EXPECT_EQ(record.Type, static_cast<DWORD>(MEM_IMAGE)) << std::hex << modules[i];
            ++low;
        }
    }
    if (!Wide()) {
        EXPECT_GE(low, 2);
    }
}

TEST_P(HelperTest, ReadsGiveTheBytesInAddressOrder) {
    const Handle handle(Open(PROCESS_VM_READ));
    ASSERT_NE(handle.Get(), nullptr);
    for (unsigned index : Regions()) {
        const HelperRegion& region = kHelperRegions[index];
        if (!Readable(region.kind)) {
            continue;
        }
        SCOPED_TRACE("region " + std::to_string(index));
        std::vector<unsigned char> bytes(region.pages * kPage);
        SIZE_T read = 0;
        ASSERT_TRUE(m_os.ReadProcessMemory(handle.Get(), At(region.address), bytes.data(),
                                           bytes.size(), &read));
        ASSERT_EQ(read, bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            ASSERT_EQ(bytes[i], HelperByte(index, i)) << "offset " << i;
        }
    }
}

TEST_P(HelperTest, ReadsOfUnreadablePagesFail) {
    const Handle handle(Open(PROCESS_VM_READ));
    ASSERT_NE(handle.Get(), nullptr);
    for (unsigned index : Regions()) {
        const HelperRegion& region = kHelperRegions[index];
        if (Readable(region.kind)) {
            continue;
        }
        SCOPED_TRACE("region " + std::to_string(index));
        unsigned char bytes[4] = {};
        SIZE_T read = 99;
        EXPECT_FALSE(m_os.ReadProcessMemory(handle.Get(), At(region.address), bytes, 4, &read));
        EXPECT_EQ(read, 0u);
    }
}

TEST_P(HelperTest, ReadsThatRunIntoAGapAreShort) {
    const Handle handle(Open(PROCESS_VM_READ));
    ASSERT_NE(handle.Get(), nullptr);
    const HelperRegion& first = kHelperRegions[0];
    const std::uint64_t end = first.address + first.pages * kPage;
    const struct {
        std::uint64_t from;
        std::size_t size;
    } cases[] = {{end - 2, 4}, {end - kPage - 100, 3 * kPage}, {end, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(end - c.from) + " bytes before the gap");
        std::vector<unsigned char> bytes(c.size);
        SIZE_T read = 99;
        const BOOL ok =
            m_os.ReadProcessMemory(handle.Get(), At(c.from), bytes.data(), bytes.size(), &read);
        EXPECT_EQ(read, end - c.from);
        EXPECT_EQ(ok != FALSE, read > 0);
        for (std::size_t i = 0; i < read; ++i) {
            ASSERT_EQ(bytes[i], HelperByte(0, c.from - first.address + i));
        }
    }
}

// Both parts of the split region are readable: one read runs across the split.
TEST_P(HelperTest, ReadAcrossTheSplitIsWhole) {
    const Handle handle(Open(PROCESS_VM_READ));
    ASSERT_NE(handle.Get(), nullptr);
    unsigned split = 0;
    while (kHelperRegions[split].kind != HELPER_SPLIT_READ_WRITE) {
        ++split;
    }
    const std::uint64_t boundary = kHelperRegions[split + 1].address;
    unsigned char bytes[8] = {};
    SIZE_T read = 0;
    ASSERT_TRUE(m_os.ReadProcessMemory(handle.Get(), At(boundary - 4), bytes, 8, &read));
    EXPECT_EQ(read, 8u);
    EXPECT_EQ(bytes[3], HelperByte(split, boundary - 1 - kHelperRegions[split].address));
    EXPECT_EQ(bytes[4], HelperByte(split + 1, 0));
}

TEST_P(HelperTest, EachCallNeedsItsRightsInTheHandle) {
    const Handle query(Open(PROCESS_QUERY_INFORMATION));
    const Handle read(Open(PROCESS_VM_READ));
    const Handle terminate(Open(PROCESS_TERMINATE));
    ASSERT_NE(query.Get(), nullptr);
    ASSERT_NE(read.Get(), nullptr);
    ASSERT_NE(terminate.Get(), nullptr);
    const std::uint64_t address = kHelperRegions[0].address;

    MEMORY_BASIC_INFORMATION record{};
    EXPECT_TRUE(Query(query.Get(), address, record));
    EXPECT_FALSE(Query(read.Get(), address, record));
    EXPECT_FALSE(Query(terminate.Get(), address, record));

    unsigned char bytes[4];
    SIZE_T count = 0;
    EXPECT_TRUE(m_os.ReadProcessMemory(read.Get(), At(address), bytes, 4, &count));
    EXPECT_FALSE(m_os.ReadProcessMemory(query.Get(), At(address), bytes, 4, &count));
    EXPECT_FALSE(m_os.ReadProcessMemory(terminate.Get(), At(address), bytes, 4, &count));

    HMODULE modules[16];
    DWORD needed = 0;
    EXPECT_FALSE(m_os.EnumProcessModules(query.Get(), modules, sizeof modules, &needed));
    EXPECT_FALSE(m_os.EnumProcessModules(read.Get(), modules, sizeof modules, &needed));
    char path[64];
    EXPECT_EQ(m_os.GetModuleFileNameExA(query.Get(), 0, path, sizeof path), 0u);
}

// A process that exits while a handle is open: every call fails or answers from what was
// read before, and nothing crashes.
TEST_P(HelperTest, ProcessThatExitsBeforeTheFirstQuery) {
    for (const bool reap : {false, true}) {
        SCOPED_TRACE(reap ? "reaped" : "zombie");
        ASSERT_TRUE(m_helper.Start(GetParam())) << m_helper.Error();
        const Handle handle(Open(PROCESS_ALL_ACCESS));
        ASSERT_NE(handle.Get(), nullptr);
        m_helper.Kill(reap);

        MEMORY_BASIC_INFORMATION record{};
        EXPECT_FALSE(Query(handle.Get(), kHelperRegions[0].address, record));
        EXPECT_FALSE(Query(handle.Get(), 0, record));
        HMODULE modules[16];
        DWORD needed = 0;
        EXPECT_FALSE(m_os.EnumProcessModules(handle.Get(), modules, sizeof modules, &needed));
        unsigned char bytes[4];
        SIZE_T read = 99;
        EXPECT_FALSE(
            m_os.ReadProcessMemory(handle.Get(), At(kHelperRegions[0].address), bytes, 4, &read));
        EXPECT_EQ(read, 0u);
    }
}

TEST_P(HelperTest, ProcessThatExitsDuringAWalk) {
    const Handle handle(Open(PROCESS_ALL_ACCESS));
    ASSERT_NE(handle.Get(), nullptr);
    MEMORY_BASIC_INFORMATION record{};
    ASSERT_TRUE(Query(handle.Get(), 0, record));
    m_helper.Kill();

    // The rest of the walk comes from the mappings read at its start.
    ASSERT_TRUE(Query(handle.Get(), kHelperRegions[1].address, record));
    EXPECT_EQ(record.State, static_cast<DWORD>(MEM_RESERVE));
    unsigned char bytes[4];
    SIZE_T read = 99;
    EXPECT_FALSE(
        m_os.ReadProcessMemory(handle.Get(), At(kHelperRegions[0].address), bytes, 4, &read));
    EXPECT_EQ(read, 0u);
}

INSTANTIATE_TEST_SUITE_P(Widths, HelperTest, testing::Values(HelperBits::k64, HelperBits::k32),
                         BitsName);

} // namespace
