// memscape --pid PID --regions: the real program, started without a display, prints the
// helper's regions in each format; and what the command refuses.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command_line_run.h"
#include "platform/process/fake_process_services.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

namespace {

// Checks the --regions command at two levels. The fixture test starts a live helper process and
// runs the built program through a pipe, so it sees the real exit status and everything printed.
// The plain tests call RunCommandLine with a FakeProcessServices installed, which lets them set up
// refused, empty and frame-hiding processes at will. In the fixture test the JSON run comes first,
// because the number of regions it reports is what the line counts of the CSV and the table are
// measured against; this relies on the helper keeping its mappings unchanged between runs.
struct ProgramRun {
    int status = -1;
    std::string output; // standard output, then standard error
};

// The program with nothing of a desktop in its environment: no display, no Qt platform.
ProgramRun RunProgram(const std::string& arguments) {
    // The shell splits the arguments at spaces and nothing here quotes them, so an argument with a
    // space or a shell character would arrive changed. The redirection puts standard error into
    // the one pipe that popen reads.
    const std::string command =
        "env -i PATH=/usr/bin:/bin " MEMSCAPE_PROGRAM " " + arguments + " 2>&1";
    ProgramRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[65536];
    std::size_t got = 0;
    // The output is read to its end before pclose; closing the pipe earlier could end a child that
    // is still writing with SIGPIPE and change its status.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not an exit code: on Linux an exit with 2 arrives as 0x200, so
    // it has to be unpacked before it is compared.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::size_t Lines(const std::string& text) {
    std::size_t lines = 0;
    for (const char c : text) {
        // The comparison adds 1 for a line feed and 0 for another character. Line feeds are what
        // is counted, so "a\nb" gives 1 and a last line without one is left out.
        lines += c == '\n';
    }
    return lines;
}

class RegionsCommandTest : public testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // helper that did not start.
    void SetUp() override { ASSERT_TRUE(m_helper.Start(HelperBits::k64)) << m_helper.Error(); }

    std::string Pid() const { return std::to_string(m_helper.Pid()); }

    HelperProcess m_helper;
};

TEST_F(RegionsCommandTest, PrintsTheThreeFormatsWithoutADisplay) {
    const ProgramRun json = RunProgram("--pid " + Pid() + " --regions --format json");
    ASSERT_EQ(json.status, 0) << json.output;
    // Standard error is in the same text and the parser accepts nothing around the document, so a
    // stray warning makes this throw and the test fail.
    const auto document = nlohmann::json::parse(json.output);
    EXPECT_EQ(document["pid"], m_helper.Pid());
    EXPECT_EQ(document["sizes_note"], "");
    // Without this flag a helper region missing from the document would pass unnoticed, because
    // the checks inside the loop would not run.
    bool found = false;
    for (const auto& region : document["regions"]) {
        if (region["start"] == "0x0000000010000000") {
            found = true;
            EXPECT_EQ(region["end"], "0x0000000010010000");
            EXPECT_EQ(region["kind"], "Private");
            EXPECT_EQ(region["access"], "rw-p");
            // Pages of 4 KB to kilobytes: the range above is 0x10000 bytes, which is 16 pages or
            // 64 KB, the same 64 that the CSV record below must show.
            EXPECT_EQ(region["rss_kb"], kHelperRegions[0].pages * 4);
        }
    }
    EXPECT_TRUE(found);
    const std::size_t regions = document["regions"].size();

    // The helper's names hold no line breaks, so each record is one line.
    const ProgramRun csv = RunProgram("--pid " + Pid() + " --regions --format csv");
    ASSERT_EQ(csv.status, 0) << csv.output;
    // The heading, one record per kind, one for their total, then one per region.
    EXPECT_EQ(Lines(csv.output), 1 + kRegionKindCount + 1 + regions);
    // The line feed in front ties the match to the start of a record, and the comma at the end
    // keeps 64 from matching a longer number such as 640.
    EXPECT_NE(csv.output.find("\nregion,0x0000000010000000,0x0000000010010000,64,rw-p,Private,64,"),
              std::string::npos);

    const ProgramRun table = RunProgram("--pid " + Pid() + " --regions");
    ASSERT_EQ(table.status, 0) << table.output;
    // Searching backwards from position 0 can match only at position 0, so this asks whether the
    // text starts with the process id.
    EXPECT_EQ(table.output.rfind(Pid() + ":   ", 0), 0u);
    EXPECT_NE(table.output.find("Kind         Regions  Size KB"), std::string::npos);
    EXPECT_NE(table.output.find("0x0000000010000000  0x0000000010010000"), std::string::npos);
    // The heading, nine totals lines and their heading, blank lines, a heading and the rows.
    EXPECT_EQ(Lines(table.output), 1 + 1 + 1 + kRegionKindCount + 1 + 1 + 1 + regions);
}

TEST(RegionsCommand, RefusesWhatItCannotUse) {
    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    // 77 stands for a process that cannot be read, 78 for one that opens but has no mappings.
    // Wrong options are tried on 77 too and must still get the message about the option.
    fake.Add(77, {});
    fake.Add(78).mappings = {};
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    // Status 2 goes with a refusal. Status 1 goes with process 78, where there are no regions to
    // list but the heading is printed all the same, which lets these rows check the column names
    // and their order.
    const Case cases[] = {
        {{"--regions"}, 2, "--regions needs --pid"},
        {{"--pid", "77", "--format", "json"}, 2, "--format goes with --regions"},
        {{"--pid", "77", "--regions", "--format", "xml"}, 2, "'xml' is not a format"},
        {{"--pid", "77", "--regions", "--format"}, 2, "--format needs a value"},
        {{"--pid", "77", "--regions", "--window", "0x100000000"}, 2, "takes no --window"},
        {{"--pid", "99", "--regions"}, 2, "no process has the id 99"},
        {{"--pid", "77", "--regions"}, 2, "cannot be read by this user"},
        {{"--pid", "78", "--regions", "--format", "csv"}, 1, "record,start,end"},
        {{"--pid", "78", "--regions", "--format", "csv", "--columns", "start,vm_flags"},
         1,
         "record,start,vm_flags,regions"},
        {{"--pid", "78", "--regions", "--format", "csv", "--columns", "all"},
         1,
         "record,start,end,size_kb,access,kind,rss_kb,pss_kb,private_dirty_kb,swap_kb,"
         "huge_pages_kb,locked_kb,name,change,offset,device,inode,shared_clean_kb,shared_dirty_kb,"
         "private_clean_kb,anonymous_kb,referenced_kb,swap_pss_kb,thp_eligible,vm_flags,in_core_kb,"
         "active_kb,inactive_kb,unevictable_kb,regions"},
        {{"--pid", "78", "--regions", "--by", "file", "--format", "csv"},
         1,
         "start,mappings,size_kb,rss_kb,pss_kb,private_dirty_kb,swap_kb,name"},
        {{"--pid", "77", "--regions", "--columns", "start,bogus"}, 2, "'bogus' is not a column"},
        {{"--pid", "77", "--regions", "--columns", ""}, 2, "'' is not a column"},
        {{"--pid", "77", "--regions", "--by", "kind"}, 2, "--by takes file"},
        {{"--pid", "77", "--regions", "--by", "file", "--columns", "all"}, 2, "takes no --columns"},
        {{"--pid", "77", "--columns", "all"}, 2, "--columns goes with --regions"},
        {{"--pid", "77", "--by", "file"}, 2, "--by goes with --regions"},
    };
    for (const Case& c : cases) {
        const CommandLineRun run = RunCommandLine(c.arguments);
        // The status is an optional that stays empty when the command line does not end the
        // program by itself, so it must be known to hold a value before it is dereferenced.
        ASSERT_TRUE(run.status.has_value()) << c.says;
        EXPECT_EQ(*run.status, c.status) << c.says;
        // Headings and complaints need not come out on the same stream; joining the two lets one
        // table of cases serve both.
        const std::string said = run.out + run.err;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

} // namespace

namespace {

// The bytes on the kernel's lists, from the frames the fake knows; where the frames are hidden,
// null in every region and total, with the reason and what would help above the table.
TEST(RegionsCommand, ListsTheBytesOnEachListOrSaysWhyNot) {
    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    FakeProcess& process = fake.Add(79);
    PROCESS_MAPPING mapping;
    mapping.Start = 0x10000000;
    // 0x4000 bytes are four pages of 4 KB, one for each entry of the flags below. Changing the one
    // means changing the other.
    mapping.End = 0x10004000;
    mapping.State = MEM_COMMIT;
    mapping.Protect = PAGE_READWRITE;
    mapping.Type = MEM_PRIVATE;
    std::strcpy(mapping.Access, "rw-p");
    process.mappings = {mapping};
    process.userTop = 0x7fff00000000;
    const std::uint64_t lru = KpfBit(KPF_LRU);
    // Pages 0 and 2 are on a list and active, which gives 8 KB active. Page 1 is on a list without
    // the active bit, 4 KB inactive. Page 3 has no list bit but is unevictable, 4 KB.
    const std::uint64_t flags[] = {lru | KpfBit(KPF_ACTIVE), lru, lru | KpfBit(KPF_ACTIVE),
                                   KpfBit(KPF_MLOCKED) | KpfBit(KPF_UNEVICTABLE)};
    for (int i = 0; i < 4; ++i) {
        const ULONGLONG page = mapping.Start + 0x1000ULL * i;
        process.residency[page] = PAGE_RESIDENCY_EXCLUSIVE;
        process.frames[page].KernelFlags = flags[i];
    }
    auto document =
        nlohmann::json::parse(RunCommandLine({"--pid", "79", "--regions", "--format", "json"}).out);
    EXPECT_EQ(document["lists_note"], "");
    EXPECT_EQ(document["regions"][0]["active_kb"], 8);
    EXPECT_EQ(document["regions"][0]["inactive_kb"], 4);
    EXPECT_EQ(document["regions"][0]["unevictable_kb"], 4);
    // The totals hold one entry per kind, so the index after the last kind is the total of them
    // all.
    EXPECT_EQ(document["totals"][kRegionKindCount]["active_kb"], 8);

    // The frames themselves stay in the fake, so the nulls below can only come from the refusal
    // and not from missing data.
    fake.framesProblem = AccessProblemOf(ACCESS_PROBLEM_FRAMES_HIDDEN);
    document =
        nlohmann::json::parse(RunCommandLine({"--pid", "79", "--regions", "--format", "json"}).out);
    for (const char* key : {"active_kb", "inactive_kb", "unevictable_kb"}) {
        // Null, not 0: a zero would claim that no byte is on the list, when in fact it is not
        // known.
        EXPECT_TRUE(document["regions"][0][key].is_null()) << key;
        EXPECT_TRUE(document["totals"][kRegionKindCount][key].is_null()) << key;
    }
    const std::string note = document["lists_note"];
    EXPECT_NE(note.find("cap_sys_admin"), std::string::npos) << note;
    EXPECT_NE(note.find("run Memscape as root"), std::string::npos) << note;
    const std::string table = RunCommandLine({"--pid", "79", "--regions"}).out;
    const std::size_t noteAt = table.find("Active, Inactive and Unevictable cannot be read");
    ASSERT_NE(noteAt, std::string::npos) << table;
    EXPECT_LT(noteAt, table.find("Kind ")) << "the reason is above the table";
}

} // namespace
