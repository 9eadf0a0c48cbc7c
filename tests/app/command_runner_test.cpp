// Each command of the command line reads the one process it names, and no other of the
// machine: a search or a snapshot of one process must not open every process there is.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line_run.h"
#include "platform/process/fake_process_services.h"
#include "tests/inventory/test_mappings.h"

namespace {

constexpr DWORD kNamed = 40;
constexpr ULONGLONG kStart = 0x7f0000000000ULL;

class NamedProcessOnly : public testing::Test {
protected:
    void SetUp() override {
        for (DWORD pid : {kNamed - 1, kNamed, kNamed + 1}) {
            FakeProcess& p = m_fake.Add(pid);
            p.modules = {{0x400000, "/bin/answer"}};
            p.mappings = {
                TestMapping(kStart, 2, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE, "rw-p", "")};
            // The map's view of it: nothing in window 0, the two pages in their own window.
            p.regions = {{0, 0, 0, 0xFFFFF000u, MEM_FREE, PAGE_NOACCESS, 0}};
            p.windows[kStart] = {
                {0, 0, PAGE_READWRITE, 0x2000, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE},
                {0x2000, 0, 0, 0xFFFFE000u, MEM_FREE, PAGE_NOACCESS, 0}};
            std::vector<BYTE> bytes(2 * 4096, 0);
            bytes[0x10] = 'N';
            p.memory[kStart] = bytes;
        }
        char folder[] = "/tmp/memscape-runner-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
    }

    void TearDown() override { std::filesystem::remove_all(m_folder); }

    FakeProcessServices m_fake;
    ScopedProcessServices m_installed{m_fake};
    std::string m_folder;
};

TEST_F(NamedProcessOnly, EveryCommandOpensTheProcessItNamesAndNoOther) {
    const std::string named = std::to_string(kNamed);
    const std::string snapshot = m_folder + "/before.snapshot";
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"--why", named}, 1},
        {{"--pid", named, "--regions"}, 0},
        {{"--pid", named, "--find", "N"}, 0},
        {{"--pid", named, "--find-hex", "4e", "--window", "0x7f0000000000"}, 0},
        {{"--pid", named, "--snapshot", snapshot}, 0},
        {{"--compare", snapshot, "--pid", named}, 0},
        {{"--pid", named, "--save-map", m_folder + "/map.png"}, 0},
    };
    for (const Case& c : cases) {
        std::string asked;
        for (const std::string& argument : c.arguments)
            asked += argument + " ";
        m_fake.openCalls.clear();
        const CommandLineRun run = RunCommandLine(c.arguments);
        EXPECT_EQ(run.status, c.status) << asked << "\n" << run.err;
        EXPECT_FALSE(m_fake.openCalls.empty()) << asked;
        for (const auto& [pid, rights] : m_fake.openCalls)
            EXPECT_EQ(pid, kNamed) << asked;
    }
    // The window's start is checked against the named process alone too.
    m_fake.openCalls.clear();
    const CommandLineRun window = RunCommandLine({"--pid", named, "--window", "0x7f0000000000"});
    EXPECT_EQ(window.status, std::nullopt) << window.err;
    EXPECT_EQ(window.options.command, Command::Window);
    EXPECT_EQ(window.options.window, kStart);
    for (const auto& [pid, rights] : m_fake.openCalls)
        EXPECT_EQ(pid, kNamed);
}

} // namespace
