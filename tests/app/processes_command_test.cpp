// memscape --processes on a machine the fake process layer describes: the rows and sums of
// each grouping, each format (and the OpenMetrics text as promtool reads it), names that no
// format may break, and the errors.
#include "app/process_export.h"
#include "command_line_run.h"
#include "inventory/name_text.h"
#include "platform/process/fake_process_services.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A program name with every byte a format must take care of: a quote, a comma, a backslash
// before "x41" (which must not read as an escaped byte), a newline, and a byte that is not
// UTF-8; and its command line.
const std::string kOddProgram = "a\"b\",c\\x41\nd\xff";
// The program grouping must reduce this to kOddProgram, without the folder and the flag.
// kOddProgram holds neither a space nor a slash, so it is clear where the program's name begins
// and ends.
const std::string kOddCommand = "/opt/" + kOddProgram + " --flag";

// PSS is 3 KB per KB given and USS, the clean and dirty private parts together, is 2 KB, so a size
// taken from the wrong column shows in the sums. Rollup(100) gives RSS 400 KB, PSS 300, USS 200,
// swap 50 and its proportional share 25.
PROCESS_MAPPING_SIZES Rollup(ULONGLONG kilobytes) {
    PROCESS_MAPPING_SIZES sizes;
    sizes.Rss = kilobytes * 1024 * 4;
    sizes.Pss = kilobytes * 1024 * 3;
    sizes.PrivateClean = kilobytes * 1024;
    sizes.PrivateDirty = kilobytes * 1024;
    sizes.Swap = kilobytes * 1024 / 2;
    sizes.SwapPss = kilobytes * 1024 / 4;
    return sizes;
}

// A name from a JSON row: its exact bytes from the hexadecimal beside it when it is not UTF-8.
std::string NameOf(const nlohmann::json& row, const std::string& key) {
    // The row is const, and operator[] on a const JSON object requires the key to exist, so
    // contains asks first.
    if (!row.contains(key + "_hex"))
        return row[key].get<std::string>();
    const std::string hex = row[key + "_hex"].get<std::string>();
    std::string bytes;
    // Two digits make one byte: "ff" gives 255, stored as the char '\xff'. Testing at + 1 against
    // the size keeps a lone last digit from being read as a byte and needs no subtraction that
    // could wrap on an empty string.
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

// Five processes on a fake machine: two that share a user and a program, one with odd names, one
// whose sizes are refused, and a kernel thread. The expected sums in the tests below follow from
// the kilobytes given in SetUp, so a change there changes them too.
class ProcessesCommandTest : public testing::Test {
protected:
    void SetUp() override {
        // This process and the next differ in their arguments but share user and program, so both
        // groupings fold them into one row: 100 + 200 KB, which is a PSS of 900 KB.
        Add(100, 1000, "/usr/bin/editor notes.txt", 100);
        Add(101, 1000, "/usr/bin/editor", 200);
        Add(102, 1234, kOddCommand, 400);
        FakeProcess& refused = Add(103, 0, "/usr/sbin/daemon", 0);
        // A process whose sizes cannot be read still has its row: it counts as one process and one
        // unread, with null for its sizes.
        refused.sizesError = EACCES;
        refused.problem.Cause = ACCESS_PROBLEM_OTHER_USER;
        refused.problem.OwnerName = "root";
        FakeProcess& kernel = Add(2, 0, "[kthreadd]", 0);
        // A kernel thread, unlike the refused process, is left out of the rows and of the totals,
        // which is why the tests expect four processes and not five.
        kernel.sizesError = ESRCH;
        kernel.problem.Cause = ACCESS_PROBLEM_KERNEL_THREAD;
        // Uid 1234 has no account here, so the row of its user goes by the number instead of a
        // name.
        m_fake.accounts = {{0, "root"}, {1000, "alice"}};
        m_fake.systemMemory = SYSTEM_MEMORY{8ull << 30, 6ull << 30, 1ull << 30, 1ull << 29};
    }

    // Gives the process back so that SetUp can turn it into one that cannot be read; the zero
    // kilobytes of those two do not reach the output as sizes.
    FakeProcess& Add(DWORD pid, DWORD uid, const std::string& commandLine, ULONGLONG kilobytes) {
        FakeProcess& process = m_fake.Add(pid);
        process.identity = PROCESS_IDENTITY{uid, commandLine, false};
        process.rollup = Rollup(kilobytes);
        return process;
    }

    // The arguments are taken by value because the option is inserted in front of them. A caller
    // that passes --processes itself therefore gives it twice, which the test of refused arguments
    // uses.
    CommandLineRun Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--processes");
        return RunCommandLine(arguments);
    }

    // Declared before m_scope, which refers to it: members are destroyed in reverse order, so the
    // scope ends while the fake still exists.
    FakeProcessServices m_fake;
    ScopedProcessServices m_scope{m_fake};
};

TEST_F(ProcessesCommandTest, EachGroupingSumsItsProcessesAndTheTotalsSumTheRows) {
    struct Case {
        const char* by;
        // Rows by key: processes, unread, and PSS in KB (of 3 per KB of the rollup above).
        std::map<std::string, std::tuple<int, int, ULONGLONG>> rows;
    } cases[] = {
        {"process",
         {{"100", {1, 0, 300}}, {"101", {1, 0, 600}}, {"102", {1, 0, 1200}}, {"103", {1, 1, 0}}}},
        {"user", {{"alice", {2, 0, 900}}, {"1234", {1, 0, 1200}}, {"root", {1, 1, 0}}}},
        {"program", {{"editor", {2, 0, 900}}, {kOddProgram, {1, 0, 1200}}, {"daemon", {1, 1, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.by);
        const CommandLineRun run = Run({"--by", c.by, "--format", "json"});
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json document = nlohmann::json::parse(run.out);
        EXPECT_EQ(document["by"], c.by);
        ASSERT_EQ(document["rows"].size(), c.rows.size()) << "the kernel thread is left out";
        ULONGLONG sum = 0;
        for (const auto& row : document["rows"]) {
            // By process the key is the pid, because 100 and 101 run the same program. Otherwise
            // the field has the name of the grouping itself, and NameOf gives its exact bytes, so
            // kOddProgram can be looked up.
            const std::string key = std::string(c.by) == "process"
                                        ? std::to_string(row["pid"].get<DWORD>())
                                        : NameOf(row, c.by);
            // Ends the test on an unexpected row before at() below would throw for it.
            ASSERT_TRUE(c.rows.count(key)) << key;
            const auto [processes, unread, pss] = c.rows.at(key);
            if (std::string(c.by) != "process") {
                EXPECT_EQ(row["processes"], processes) << key;
                EXPECT_EQ(row["unread"], unread) << key;
            }
            // When no process of the row could be read, its size is null and not 0, so unknown
            // does not look like empty. Such a row adds nothing to the sum; converting its null to
            // a number would throw.
            if (unread == processes) {
                EXPECT_TRUE(row["pss_kb"].is_null()) << key;
            } else {
                EXPECT_EQ(row["pss_kb"], pss) << key;
                sum += row["pss_kb"].get<ULONGLONG>();
            }
        }
        // The sum is 300 + 600 + 1200 = 2100 KB in each of the three groupings. USS is 2 KB per KB
        // given: 2 * (100 + 200 + 400) = 1400.
        EXPECT_EQ(document["total"]["pss_kb"], sum);
        EXPECT_EQ(document["total"]["uss_kb"], 1400u);
        EXPECT_EQ(document["total"]["processes"], 4u);
        EXPECT_EQ(document["total"]["unread"], 1u);
        // The machine's memory is given in bytes and written in KB: 8 << 30 bytes are 8 << 20 KB.
        EXPECT_EQ(document["machine"]["mem_total_kb"], 8u << 20);
        EXPECT_EQ(document["machine"]["mem_available_kb"], 6u << 20);
    }
}

TEST_F(ProcessesCommandTest, ARefusedProcessShowsTheReasonAndNoSizes) {
    // Without --by the rows are single processes, so they can be told apart by pid.
    const CommandLineRun json = Run({"--format", "json"});
    ASSERT_EQ(json.status, 0);
    const std::string reason = "the process belongs to another user (uid 0, root)";
    bool found = false;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    for (const auto& row : document["rows"]) {
        if (row["pid"] == 103) {
            found = true;
            EXPECT_EQ(row["reason"], reason);
            EXPECT_TRUE(row["rss_kb"].is_null());
        } else {
            EXPECT_EQ(row["reason"], "");
        }
    }
    // Without this the test would pass if the refused process had no row at all, since the other
    // rows satisfy the loop.
    EXPECT_TRUE(found);
    const CommandLineRun table = Run({});
    EXPECT_NE(table.out.find("/usr/sbin/daemon  [not read: " + reason + "]"), std::string::npos)
        << table.out;
}

TEST_F(ProcessesCommandTest, EveryFormatHoldsOddNamesExactlyAndValidly) {
    // By user no program is printed, so these two groupings are the ones that carry the odd name.
    for (const char* by : {"process", "program"}) {
        SCOPED_TRACE(by);
        // A row for a process names the whole command line, a row for a program just the program;
        // in JSON both stand under the key "program".
        const std::string name = std::string(by) == "process" ? kOddCommand : kOddProgram;
        // JSON: valid UTF-8 (the parser would refuse any other), the bytes kept beside.
        const CommandLineRun json = Run({"--by", by, "--format", "json"});
        bool seen = false;
        const nlohmann::json document = nlohmann::json::parse(json.out);
        for (const auto& row : document["rows"])
            seen = seen || NameOf(row, "program") == name;
        EXPECT_TRUE(seen);
        // CSV: the exact bytes in one quoted field, its quotes doubled, the line break inside.
        const CommandLineRun csv = Run({"--by", by, "--format", "csv"});
        std::string field = name;
        // Steps past the quote inserted and the one found; a step of one would find the same quote
        // again without end. In a"b the quote at 1 becomes two, and the search goes on at 3.
        for (std::size_t at = 0; (at = field.find('"', at)) != std::string::npos; at += 2)
            field.insert(at, "\"");
        EXPECT_NE(csv.out.find(",\"" + field + "\","), std::string::npos) << csv.out;
        // The table: one line for the name, its control and stray bytes written out.
        const CommandLineRun table = Run({"--by", by});
        EXPECT_NE(table.out.find(PrintableName(name)), std::string::npos) << table.out;
        EXPECT_EQ(table.out.find('\xff'), std::string::npos);
        // OpenMetrics: the label escaped as the format says, over valid UTF-8.
        const CommandLineRun metrics = Run({"--by", by, "--format", "openmetrics"});
        // The label is the program even by process: the folder and the arguments of the command
        // line stay out of it.
        EXPECT_NE(metrics.out.find("program=\"" + MetricLabelValue(kOddProgram) + "\""),
                  std::string::npos)
            << metrics.out;
        EXPECT_EQ(metrics.out.find('\xff'), std::string::npos);
    }
    // The loop compares the output with MetricLabelValue itself, so a mistake in that function
    // would pass there. Here its result is spelled out: quote, backslash and line break each get a
    // backslash, and the stray byte becomes the three bytes of U+FFFD.
    EXPECT_EQ(MetricLabelValue("a \"b\"\\\n\xff"), "a \\\"b\\\"\\\\\\n\xef\xbf\xbd");
}

// promtool's verdict on the text, or nothing when it is not installed.
std::optional<int> Promtool(const std::string& text, std::string* said) {
    // Asked beforehand, because a shell that cannot find the program also ends with a status,
    // which would look like a verdict against the text.
    if (std::system("command -v promtool >/dev/null 2>&1") != 0)
        return std::nullopt;
    char path[] = "/tmp/memscape-metrics-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return std::nullopt;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    // promtool reads the text from its standard input. Its standard error joins the pipe, which
    // carries standard output alone, so that its complaints reach the failure message.
    const std::string command = std::string("promtool check metrics <") + path + " 2>&1";
    std::FILE* pipe = written ? ::popen(command.c_str(), "r") : nullptr;
    std::optional<int> status;
    if (pipe != nullptr) {
        char buffer[512];
        // Reads to the end before pclose, which waits for the command to finish. A line longer
        // than the buffer comes in pieces that are joined again.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            *said += buffer;
        const int ended = ::pclose(pipe);
        // The value from pclose is a wait status and must be decoded; an end by a signal becomes
        // 128, which the caller takes as a failure.
        status = WIFEXITED(ended) ? WEXITSTATUS(ended) : 128;
    }
    ::unlink(path);
    return status;
}

TEST_F(ProcessesCommandTest, OpenMetricsIsValidForPrometheusInEveryGrouping) {
    for (const char* by : {"process", "user", "program"}) {
        SCOPED_TRACE(by);
        const CommandLineRun run = Run({"--by", by, "--format", "openmetrics"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("# TYPE memscape_memory_bytes gauge\n"), std::string::npos);
        // The end marker of OpenMetrics must be the last line, so the check is on the end of the
        // text and not just on its presence.
        EXPECT_TRUE(run.out.ends_with("# EOF\n"));
        EXPECT_NE(run.out.find("memscape_machine_memory_bytes{kind=\"available\"} " +
                               std::to_string(6ull << 30)),
                  std::string::npos);
        // The pid is a label by process alone; a row for a user or a program may stand for several
        // processes.
        EXPECT_EQ(run.out.find("pid=") != std::string::npos, std::string(by) == "process");
        std::string said;
        const std::optional<int> verdict = Promtool(run.out, &said);
        if (!verdict)
            GTEST_SKIP() << "promtool is not installed (scripts/install-deps.sh installs it)";
        EXPECT_EQ(*verdict, 0) << said << run.out;
    }
    const CommandLineRun byUser = Run({"--by", "user", "--format", "openmetrics"});
    // Alice's processes 100 and 101 have a USS of 2 * (100 + 200) = 600 KB, written here in bytes.
    EXPECT_NE(byUser.out.find("memscape_memory_bytes{kind=\"uss\",user=\"alice\"} " +
                              std::to_string(600 * 1024)),
              std::string::npos)
        << byUser.out;
}

TEST_F(ProcessesCommandTest, TheTableHasAlignedColumnsAndATotal) {
    const CommandLineRun run = Run({"--by", "user"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    // An assertion that ends the test, because the fixed indexes below would otherwise read past
    // the lines.
    ASSERT_GE(all.size(), 8u) << run.out;
    EXPECT_EQ(all[0], "MemTotal 8,388,608 KB   MemAvailable 6,291,456 KB");
    // Heading, then the users by PSS, largest first; every line as wide where the last
    // column (a number here) ends.
    EXPECT_TRUE(all[2].starts_with("User ")) << all[2];
    // By PSS, 1234 with 1200 KB comes before alice with 900; root, whose one process was not read,
    // comes last.
    EXPECT_TRUE(all[3].starts_with("1234 ")) << all[3];
    EXPECT_TRUE(all[4].starts_with("alice ")) << all[4];
    EXPECT_TRUE(all[5].starts_with("root ")) << all[5];
    EXPECT_TRUE(all.back().starts_with("Total ")) << all.back();
    for (const std::size_t i : {std::size_t(2), std::size_t(3), all.size() - 1})
        EXPECT_EQ(all[i].size(), all[2].size()) << all[i];
}

TEST_F(ProcessesCommandTest, OutputWritesTheSameTextWhole) {
    char folder[] = "/tmp/memscape-processes-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/memscape.prom";
    const CommandLineRun written = Run({"--format", "openmetrics", "--output", path});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    // The fake machine does not change between the two runs, so their texts can be compared byte
    // for byte.
    EXPECT_EQ(text, Run({"--format", "openmetrics"}).out);
    // A folder where the file should be is not replaced.
    const CommandLineRun refused = Run({"--output", folder});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("cannot be written"), std::string::npos) << refused.err;
    ::unlink(path.c_str());
    ::rmdir(folder);
}

TEST_F(ProcessesCommandTest, ArgumentsItCannotUseAreRefused) {
    // Unknown values, a missing value, an option given twice, one that does not go with
    // --processes, and an empty path; the last case repeats the --processes that Run puts in
    // front.
    const std::vector<std::vector<std::string>> cases = {
        {"--by", "group"}, {"--format", "xml"}, {"--by"},        {"--by", "user", "--by", "user"},
        {"--pid", "100"},  {"--output", ""},    {"--processes"},
    };
    for (const auto& arguments : cases) {
        const CommandLineRun run = Run(arguments);
        EXPECT_EQ(run.status, 2) << arguments[0];
        EXPECT_NE(run.err.find("memscape: "), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
    // Set after the loop, so that the refusals above come from the arguments. From here on even a
    // correct command fails, because the processes cannot be listed.
    m_fake.enumProcessesFails = true;
    EXPECT_EQ(Run({}).status, 2);
}

} // namespace
