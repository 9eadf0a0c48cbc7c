// The process table over the fake services: rows, modules and their failures.
#include "inventory/process_table.h"
#include "platform/process/fake_process_services.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Fake processes are added, Refresh copies them into the table, and the getters are asked by row
// and module index. The tests rely on the table holding its own copy: the fake may be changed or
// emptied after a Refresh, and the rows stay until the next one that succeeds. The error codes
// tell a table that was not loaded (-1) from an index out of range (-2), while a process that
// cannot be opened or listed still has its row, with no modules. The fake has to be installed
// before the table is made, which the order of the members ensures.
class ProcessTableTest : public ::testing::Test {
protected:
    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    CProcessTable table;

    // A process with an executable and libraries, loaded above 4 GB as on Linux.
    FakeProcess& AddListedProcess(DWORD pid) {
        // The bases do not fit in 32 bits, so a getter that cut them would be noticed. The pid in
        // the first path tells the rows of different processes apart, and the spaces and the
        // trailing "(deleted)" must come through as part of the path.
        FakeProcess& p = fake.Add(pid);
        p.modules = {{0x5555'5555'4000ULL, "/usr/bin/app " + std::to_string(pid)},
                     {0x7f00'0000'1000ULL, "/usr/lib/libc.so.6"},
                     {0x7f00'0000'9000ULL, "/opt/lib with space/libx.so (deleted)"}};
        return p;
    }
};

TEST_F(ProcessTableTest, EmptyTableAnswersNothingLoaded) {
    EXPECT_EQ(table.m_processCount, 0);
    // Row 0 gives -1 here because nothing was loaded; after a Refresh a missing row gives -2.
    EXPECT_EQ(table.GetModuleCount(0), -1);
    EXPECT_STREQ(table.GetModulePath(0, 0), "<Data Unavailable>");
    EXPECT_EQ(table.GetModuleBase(0, 0), 0u);
    EXPECT_EQ(table.GetProcessEntry(0), nullptr);
}

TEST_F(ProcessTableTest, RefreshListsEveryProcessInReportedOrder) {
    AddListedProcess(40);
    fake.Add(7, {}); // refuses every right
    AddListedProcess(12);

    ASSERT_EQ(table.Refresh(), 0);
    ASSERT_EQ(table.m_processCount, 3);
    // The ids are neither rising nor falling, so a table that sorted them would fail.
    const DWORD ids[] = {40, 7, 12};
    for (LONG i = 0; i < 3; ++i) {
        ASSERT_NE(table.GetProcessEntry(i), nullptr);
        EXPECT_EQ(table.GetProcessEntry(i)->m_processId, ids[i]);
    }
    // The process in the middle refuses to be opened, yet the modules of its neighbours stay with
    // the right rows.
    EXPECT_EQ(table.GetModuleCount(0), 3);
    EXPECT_STREQ(table.GetModulePath(0, 0), "/usr/bin/app 40");
    EXPECT_STREQ(table.GetModulePath(0, 2), "/opt/lib with space/libx.so (deleted)");
    EXPECT_EQ(table.GetModuleBase(0, 1), 0x7f00'0000'1000ULL);
    EXPECT_STREQ(table.GetModulePath(2, 0), "/usr/bin/app 12");
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

TEST_F(ProcessTableTest, UnopenableProcessTriesTheTenRightsInOrderAndKeepsItsId) {
    fake.Add(7, {});
    ASSERT_EQ(table.Refresh(), 0);

    // Full access is asked for first, then nine single rights. Comparing the whole list also
    // catches an extra, missing or repeated attempt.
    const std::vector<std::pair<DWORD, DWORD>> expected = {
        {7, 0x1F0FFF}, {7, 0x80}, {7, 0x2}, {7, 0x40}, {7, 0x400},
        {7, 0x200},    {7, 0x1},  {7, 0x8}, {7, 0x10}, {7, 0x20}};
    EXPECT_EQ(fake.openCalls, expected);
    const ProcessEntry* row = table.GetProcessEntry(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->m_processId, 7u);
    EXPECT_EQ(row->m_moduleCount, 0);
    // With no modules there are no arrays either, so code that reads a row directly has to look at
    // the count before it uses these pointers.
    EXPECT_EQ(row->m_moduleBases, nullptr);
    EXPECT_EQ(row->m_modulePaths, nullptr);
    EXPECT_STREQ(table.GetModulePath(0, 0), "<Data Unavailable>");
    EXPECT_EQ(table.GetModuleBase(0, 0), 0u);
}

TEST_F(ProcessTableTest, RowWithoutModulesWhenTheGrantedRightCannotListThem) {
    struct Case {
        const char* name;
        std::set<DWORD> rights;
        bool modulesFail;
    };
    // In the first two cases the process can be opened, but with a right that does not allow
    // listing. In the third full access is granted and the listing itself fails. All three leave a
    // row with 0 modules, not an error code.
    const Case cases[] = {
        {"only terminate", {PROCESS_TERMINATE}, false},
        {"only query", {PROCESS_QUERY_INFORMATION}, false},
        {"listing fails", {PROCESS_ALL_ACCESS}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the fake keeps the process of this case at row 0; the same table is refreshed
        // again and again.
        fake.processes.clear();
        FakeProcess& p = AddListedProcess(99);
        p.grantedRights = c.rights;
        p.modulesFail = c.modulesFail;
        ASSERT_EQ(table.Refresh(), 0);
        EXPECT_EQ(table.GetModuleCount(0), 0);
        EXPECT_STREQ(table.GetModulePath(0, 0), "<Data Unavailable>");
        // The handle has to be closed on the failing paths as well.
        EXPECT_EQ(fake.OpenHandleCount(), 0u);
    }
}

TEST_F(ProcessTableTest, IndicesOutOfRange) {
    AddListedProcess(1);
    ASSERT_EQ(table.Refresh(), 0);
    EXPECT_EQ(table.GetModuleCount(-1), -2);
    EXPECT_EQ(table.GetModuleCount(1), -2);
    EXPECT_EQ(table.GetProcessEntry(1), nullptr);
    EXPECT_EQ(table.GetProcessEntry(-1), nullptr);
    // Three modules are loaded, so module 3 is one past the end, as is process 1. Path and base
    // have to refuse the same indices.
    for (auto [process, module] : {std::pair{0, 3}, {0, -1}, {1, 0}, {-1, 0}}) {
        EXPECT_STREQ(table.GetModulePath(process, module), "<Data Unavailable>");
        EXPECT_EQ(table.GetModuleBase(process, module), 0u);
    }
}

TEST_F(ProcessTableTest, NoProcessReportedLeavesAnEmptyTableThatIsLoaded) {
    ASSERT_EQ(table.Refresh(), 0);
    EXPECT_EQ(table.m_processCount, 0);
    // The answer is -2 and not -1: a Refresh that found no process still counts as loaded.
    EXPECT_EQ(table.GetModuleCount(0), -2);
}

TEST_F(ProcessTableTest, UnreadablePathKeepsTheBaseWithEmptyText) {
    FakeProcess& p = AddListedProcess(5);
    // The module in the middle fails, so the count of 3 shows that it keeps its place and the one
    // after it does not move up.
    p.modules[1].pathFails = true;
    ASSERT_EQ(table.Refresh(), 0);
    EXPECT_EQ(table.GetModuleCount(0), 3);
    EXPECT_STREQ(table.GetModulePath(0, 1), "");
    EXPECT_EQ(table.GetModuleBase(0, 1), 0x7f00'0000'1000ULL);
}

TEST_F(ProcessTableTest, LongPathIsCutTo2047Bytes) {
    FakeProcess& p = AddListedProcess(5);
    // The path is 3001 bytes long. The first 2047 are kept, which with the terminating zero makes
    // 2048.
    p.modules[0].path = "/" + std::string(3000, 'a');
    ASSERT_EQ(table.Refresh(), 0);
    EXPECT_EQ(std::string(table.GetModulePath(0, 0)), p.modules[0].path.substr(0, 2047));
}

TEST_F(ProcessTableTest, AtMost10240ModulesAreHeld) {
    FakeProcess& p = fake.Add(3);
    // One module more than the table holds: numbers 0 to 10240 are added, and the last is dropped
    // without making the Refresh fail.
    for (HMODULE m = 0; m < 10241; ++m) {
        p.modules.push_back({0x10000 + m * 0x1000, "/lib/m" + std::to_string(m)});
    }
    ASSERT_EQ(table.Refresh(), 0);
    EXPECT_EQ(table.GetModuleCount(0), 10240);
    EXPECT_STREQ(table.GetModulePath(0, 10239), "/lib/m10239");
    EXPECT_STREQ(table.GetModulePath(0, 10240), "<Data Unavailable>");
}

TEST_F(ProcessTableTest, FailedRefreshKeepsTheEarlierRows) {
    AddListedProcess(21);
    ASSERT_EQ(table.Refresh(), 0);
    // The fake now reports another process, so a table that had begun to replace its rows before
    // the failure would show 22 or nothing.
    fake.processes.clear();
    AddListedProcess(22);
    fake.enumProcessesFails = true;

    EXPECT_EQ(table.Refresh(), -2);
    ASSERT_EQ(table.m_processCount, 1);
    EXPECT_EQ(table.GetProcessEntry(0)->m_processId, 21u);
    EXPECT_STREQ(table.GetModulePath(0, 0), "/usr/bin/app 21");
}

TEST_F(ProcessTableTest, SecondRefreshReplacesTheRows) {
    AddListedProcess(21);
    AddListedProcess(23);
    ASSERT_EQ(table.Refresh(), 0);
    fake.processes.clear();
    AddListedProcess(22);
    ASSERT_EQ(table.Refresh(), 0);
    ASSERT_EQ(table.m_processCount, 1);
    EXPECT_STREQ(table.GetModulePath(0, 0), "/usr/bin/app 22");
    // Row 1 existed before the second Refresh, so this shows that the table shrank and kept no row
    // from the longer list.
    EXPECT_EQ(table.GetModuleCount(1), -2);
}

} // namespace
