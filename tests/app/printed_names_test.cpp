// Names from the system in what the commands print: one line each, control characters written
// out, in every text for a terminal (Find's lines, the region table, comparisons, refusals);
// exact and valid UTF-8 in CSV and JSON.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/find_command.h"
#include "command_line_run.h"
#include "inventory/process_table.h"
#include "inventory/region_export.h"
#include "inventory/region_groups.h"
#include "platform/process/fake_process_services.h"
#include "program_run.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"
#include "tests/inventory/test_mappings.h"

namespace {

// A name that, printed raw, adds fields to a line of tab-separated fields and sets the
// terminal's title.
const std::string kEvil = "/tmp/evil\tname\x1b]0;pwned\x07.bin";
const std::string kEvilShown = "/tmp/evil\\tname\\x1b]0;pwned\\x07.bin";
// A name that is not UTF-8.
const std::string kLatin1 = "/tmp/caf\xe9.bin";
const std::string kLatin1Shown = "/tmp/caf\\xe9.bin";

constexpr ULONGLONG kEvilStart = 0x7f0000000000ULL;
constexpr ULONGLONG kLatin1Start = 0x7f0000010000ULL;
constexpr DWORD kPid = 40;
constexpr DWORD kOtherUsers = 41;

// The first control character of the text other than a line break (and a tab where tabs
// separate fields), or 0.
char ControlIn(const std::string& text, bool tabsSeparate) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 || byte == 0x7F) && c != '\n' && !(tabsSeparate && c == '\t'))
            return c;
    }
    return 0;
}

// A process whose executable and two mappings have such names, and another user's process
// whose owner's name has them.
class PrintedNames : public testing::Test {
protected:
    void SetUp() override {
        FakeProcess& p = m_fake.Add(kPid);
        p.modules = {{0x400000, kEvil}};
        p.mappings = {
            TestMapping(kEvilStart, 1, MEM_COMMIT, PAGE_READWRITE, MEM_MAPPED, "rw-s", kEvil),
            TestMapping(kLatin1Start, 1, MEM_COMMIT, PAGE_READONLY, MEM_MAPPED, "r--s", kLatin1),
        };
        std::vector<BYTE> bytes(4096, 0);
        const std::string needle = "Needle";
        std::copy(needle.begin(), needle.end(), bytes.begin() + 0x10);
        p.memory[kEvilStart] = bytes;
        p.memory[kLatin1Start] = bytes;
        PROCESS_ACCESS_PROBLEM other;
        other.Cause = ACCESS_PROBLEM_OTHER_USER;
        other.OwnerUid = 1001;
        other.OwnerName = "bob\x1b]0;pwned\x07";
        m_fake.Add(kOtherUsers, {PROCESS_QUERY_INFORMATION}).problem = other;

        char folder[] = "/tmp/memscape-names-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
    }

    void TearDown() override { std::filesystem::remove_all(m_folder); }

    FakeProcessServices m_fake;
    ScopedProcessServices m_installed{m_fake};
    std::string m_folder;
};

TEST_F(PrintedNames, TextsForATerminalWriteControlCharactersOut) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> shown; // each on standard output
        // Snapshots: a file cannot hold a name that is not UTF-8 yet, so kLatin1 is unmapped
        // first (for every snapshot below); a comparison runs against one taken before kEvil was
        // unmapped too.
        enum { kNone, kSnapshot, kComparison } snapshots = kNone;
    };
    const std::string snapshot = m_folder + "/before\x1b.snap";
    const Case cases[] = {
        {{"--pid", "40", "--regions"}, {"40:   " + kEvilShown, kEvilShown, kLatin1Shown}},
        {{"--why", "41"}, {"uid 1001, bob\\x1b]0;pwned\\x07"}},
        {{"--pid", "40", "--snapshot", m_folder + "/again\a.snap"},
         {"again\\x07.snap"},
         Case::kSnapshot},
        // Names from the file (Before, the region gone since) and from the process (After).
        {{"--compare", snapshot, "--pid", "40"},
         {"Before: process 40 (" + kEvilShown + ")", "After:  process 40 (" + kEvilShown + ")",
          "gone", kEvilShown},
         Case::kComparison},
    };
    for (const Case& c : cases) {
        if (c.snapshots != Case::kNone && m_fake.processes[0].mappings.size() == 2)
            m_fake.processes[0].mappings.pop_back();
        if (c.snapshots == Case::kComparison) {
            ASSERT_EQ(RunCommandLine({"--pid", "40", "--snapshot", snapshot}).status, 0);
            m_fake.processes[0].mappings.clear();
        }
        const CommandLineRun run = RunCommandLine(c.arguments);
        EXPECT_TRUE(run.status == 0 || run.status == 1) << c.arguments[1] << "\n" << run.err;
        EXPECT_EQ(ControlIn(run.out, false), 0) << run.out;
        for (const std::string& shown : c.shown)
            EXPECT_NE(run.out.find(shown), std::string::npos) << shown << "\n" << run.out;
    }
}

TEST_F(PrintedNames, MessagesWriteOutTheNamesTheyQuote) {
    struct Case {
        std::vector<std::string> arguments;
        std::string says; // on standard error
    };
    const Case cases[] = {
        {{"--pid", "\x1b]0;pwned\x07"}, "'\\x1b]0;pwned\\x07' is not a process id"},
        {{"--compare", m_folder + "/gone\x1b.snap", "--pid", "40"}, "gone\\x1b.snap"},
        {{"--pid", "40", "--snapshot", m_folder + "/no\tfolder/x.snap"}, "no\\tfolder/x.snap"},
    };
    m_fake.processes[0].mappings.pop_back(); // kLatin1: as above, no snapshot holds it yet
    for (const Case& c : cases) {
        const CommandLineRun run = RunCommandLine(c.arguments);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_EQ(ControlIn(run.err, false), 0) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.says << "\n" << run.err;
    }
}

TEST_F(PrintedNames, FindLinesKeepTheirThreeFields) {
    CommandLine options;
    options.processId = kPid;
    options.find = PatternRequest{PatternKind::Text, "Needle"};
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_EQ(RunFindCommand(options, out, stderr), 0);
    std::fclose(out);
    const std::vector<std::string> lines = Lines(std::string(text, size));
    std::free(text);
    const std::string context = "\t00 00 00 00 4e 65 65 64 6c 65 00 00 00 00 00 00";
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0x00007f0000000010\t" + kEvilShown + context);
    EXPECT_EQ(lines[1], "0x00007f0000010010\t" + kLatin1Shown + context);
}

TEST_F(PrintedNames, CsvAndJsonHoldTheExactNames) {
    const std::string json = RunCommandLine({"--pid", "40", "--regions", "--format", "json"}).out;
    const auto document = nlohmann::json::parse(json);
    EXPECT_EQ(document["executable"], kEvil);
    ASSERT_EQ(document["regions"].size(), 2u);
    EXPECT_EQ(document["regions"][0]["name"], kEvil);
    EXPECT_FALSE(document["regions"][0].contains("name_hex"));
    // A byte that does not decode as U+FFFD, and the exact bytes beside it.
    EXPECT_EQ(document["regions"][1]["name"], "/tmp/caf\xef\xbf\xbd.bin");
    EXPECT_EQ(document["regions"][1]["name_hex"], "2f746d702f636166e92e62696e");

    const std::string csv = RunCommandLine({"--pid", "40", "--regions", "--format", "csv"}).out;
    EXPECT_NE(csv.find(",rw-s,Mapped File,,,,,,," + kEvil + ",,0,0,0,\n"), std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",r--s,Mapped File,,,,,,," + kLatin1 + ",,0,0,0,\n"), std::string::npos);

    // Printed on a terminal, neither holds a control character, nor (JSON) a character beyond
    // ASCII, which includes the C1 controls, and both keep their meaning.
    CProcessTable processes;
    processes.Refresh();
    CRegionTable table;
    ASSERT_EQ(table.Load(processes, processes.FindProcessRow(kPid)), 0);
    const RegionOwner owner{kPid, kEvil};
    const std::string shownCsv = FormatRegions(table, owner, RegionFormat::Csv, true);
    EXPECT_EQ(ControlIn(shownCsv, false), 0) << shownCsv;
    EXPECT_NE(shownCsv.find(kEvilShown), std::string::npos) << shownCsv;
    const std::string shownJson = FormatRegions(table, owner, RegionFormat::Json, true);
    EXPECT_EQ(ControlIn(shownJson, false), 0) << shownJson;
    EXPECT_EQ(std::count_if(shownJson.begin(), shownJson.end(), [](char c) { return c < 0; }), 0);
    EXPECT_EQ(nlohmann::json::parse(shownJson), document);

    // By file, the same: exact in CSV and JSON, written out for a terminal.
    const std::vector<FileGroup> files = GroupByFile(table.Regions());
    ASSERT_EQ(files.size(), 2u);
    const auto groups = nlohmann::json::parse(FormatFileGroups(files, owner, RegionFormat::Json));
    EXPECT_EQ(groups["executable"], kEvil);
    EXPECT_EQ(groups["files"][0]["name"], kEvil);
    EXPECT_FALSE(groups["files"][0].contains("name_hex"));
    EXPECT_EQ(groups["files"][1]["name_hex"], "2f746d702f636166e92e62696e");
    EXPECT_NE(FormatFileGroups(files, owner, RegionFormat::Csv).find("," + kLatin1 + "\n"),
              std::string::npos);
    const std::string groupsCsv = FormatFileGroups(files, owner, RegionFormat::Csv, true);
    EXPECT_EQ(ControlIn(groupsCsv, false), 0) << groupsCsv;
    EXPECT_NE(groupsCsv.find(kEvilShown), std::string::npos) << groupsCsv;
    const std::string groupsJson = FormatFileGroups(files, owner, RegionFormat::Json, true);
    EXPECT_EQ(ControlIn(groupsJson, false), 0) << groupsJson;
    EXPECT_EQ(std::count_if(groupsJson.begin(), groupsJson.end(), [](char c) { return c < 0; }), 0);
    EXPECT_EQ(nlohmann::json::parse(groupsJson), groups);
}

// The real program on a real process whose file regions are backed by a file of such a name.
TEST(PrintedNamesOfAProcess, FindAndRegionsWriteThemOut) {
    char folder[] = "/tmp/memscape-names-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string name = std::string(folder) + "/evil\tname\x1b]0;pwned\x07.bin";
    const std::string shown = std::string(folder) + "/evil\\tname\\x1b]0;pwned\\x07.bin";
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {name})) << helper.Error();
    const std::string pid = std::to_string(helper.Pid());

    // The read-only file region begins with the image header.
    const ProgramRun find = RunMemscape({"--pid", pid, "--find-hex", "4d 5a 90 00"});
    EXPECT_EQ(find.status, 0) << find.err;
    EXPECT_EQ(ControlIn(find.out, true), 0) << find.out;
    bool found = false;
    for (const std::string& line : Lines(find.out)) {
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
        found = found || line.find("0x0000000010030000\t" + shown + "\t") == 0;
    }
    EXPECT_TRUE(found) << find.out;

    const ProgramRun regions = RunMemscape({"--pid", pid, "--regions"});
    EXPECT_EQ(regions.status, 0) << regions.err;
    EXPECT_EQ(ControlIn(regions.out, false), 0);
    EXPECT_NE(regions.out.find(shown), std::string::npos) << regions.out;
    std::filesystem::remove_all(folder);
}

} // namespace
