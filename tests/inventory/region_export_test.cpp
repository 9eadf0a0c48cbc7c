// The table's three formats over the fake services, and files written whole or not at all.
#include "inventory/process_table.h"
#include "inventory/region_export.h"
#include "inventory/snapshot_compare.h"
#include "platform/files/atomic_file.h"
#include "platform/process/fake_process_services.h"
#include "test_mappings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Loads a fake process with two mappings into a region table and checks the text FormatRegions
// makes of it as JSON, CSV and a terminal table. The fixture installs the fake services, refreshes
// the process list and then loads the table, in that order; the tests then filter the table or
// give it a comparison, and each export reads the table's state at that moment. The last test
// leaves the table aside and writes real files under the temporary folder.
PROCESS_MAPPING Mapping(ULONGLONG start, ULONGLONG pages, DWORD type, const char* access,
                        std::string name) {
    return TestMapping(start, pages, MEM_COMMIT, PAGE_READWRITE, type, access, std::move(name));
}

class RegionExportTest : public testing::Test {
protected:
    void SetUp() override {
        FakeProcess& p = m_fake.Add(42);
        p.mappings = {
            Mapping(0x7f0000000000, 4, MEM_MAPPED, "rw-s", "/tmp/a, \"quoted\"\nname"),
            Mapping(0x7f0000004000, 2, MEM_PRIVATE, "rw-p", "[heap]"),
        };
        // Only the first mapping gets sizes, so the heap row stands for a mapping whose sizes were
        // not read. The values are in bytes: 8192 and 4096 come out as 8 and 4 KB.
        p.sizes = {{p.mappings[0].Start, p.mappings[0].End, 8192, 4096, 4096, 0, 0, 0}};
        m_processes.Refresh();
        // A fatal failure here keeps the test body from running, so the tests may index rows
        // without checking the load again.
        ASSERT_EQ(m_table.Load(m_processes, 0), 0);
    }

    FakeProcessServices m_fake;
    // Declared after m_fake because it holds on to it: members are destroyed in reverse order, so
    // the fake outlives its installation.
    ScopedProcessServices m_installed{m_fake};
    CProcessTable m_processes;
    CRegionTable m_table;
    const RegionOwner m_owner{42, "/bin/app"};
};

// Parsing the output with an independent library proves the escaping: the quotes and the line
// break in the first name must come back unchanged.
TEST_F(RegionExportTest, JsonRoundTripsThroughTheLibrary) {
    const auto document =
        nlohmann::json::parse(FormatRegions(m_table, m_owner, RegionFormat::Json));
    EXPECT_EQ(document["pid"], 42);
    EXPECT_EQ(document["executable"], "/bin/app");
    // This has to be fatal, since indexing a const JSON array past its end is undefined.
    ASSERT_EQ(document["regions"].size(), 2u);
    const auto& first = document["regions"][0];
    EXPECT_EQ(first["start"], "0x00007f0000000000");
    EXPECT_EQ(first["end"], "0x00007f0000004000");
    EXPECT_EQ(first["size_kb"], 16);
    EXPECT_EQ(first["access"], "rw-s");
    EXPECT_EQ(first["kind"], "Mapped File");
    EXPECT_EQ(first["rss_kb"], 8);
    EXPECT_EQ(first["pss_kb"], 4);
    EXPECT_EQ(first["private_dirty_kb"], 4);
    EXPECT_EQ(first["name"], "/tmp/a, \"quoted\"\nname");
    // A size that was not read is null, not 0.
    EXPECT_TRUE(document["regions"][1]["rss_kb"].is_null());
    // One entry for each kind and the grand total after them, which puts the total at index
    // kRegionKindCount. Its 24 KB are 16 of the first mapping and 8 of the heap; its resident 8 KB
    // come from the first alone.
    ASSERT_EQ(document["totals"].size(), kRegionKindCount + 1u);
    const auto& total = document["totals"][kRegionKindCount];
    EXPECT_EQ(total["kind"], "Total");
    EXPECT_EQ(total["regions"], 2);
    EXPECT_EQ(total["size_kb"], 24);
    EXPECT_EQ(total["rss_kb"], 8);
}

TEST_F(RegionExportTest, CsvHasAHeadingTheTotalsAndOneRecordPerRow) {
    const std::string csv = FormatRegions(m_table, m_owner, RegionFormat::Csv);
    // Records, not lines: a quoted name may hold a line break.
    std::vector<std::string> records;
    std::string record;
    bool quoted = false;
    for (const char c : csv) {
        // A doubled quote inside a quoted field flips the state twice and leaves it as it was, so
        // escaped quotes need no case of their own. The quotes stay in the record, and the
        // expected text below includes them.
        if (c == '"') {
            quoted = !quoted;
        }
        if (c == '\n' && !quoted) {
            records.push_back(record);
            record.clear();
        } else {
            record += c;
        }
    }
    // Nothing may be left over: the last record ends with a line break too.
    EXPECT_TRUE(record.empty());
    ASSERT_EQ(records.size(), 1 + kRegionKindCount + 1 + m_table.RowCount());
    // Without a comparison the change of each row is an empty field, in the same place.
    EXPECT_EQ(records[0], "record,start,end,size_kb,access,kind,rss_kb,pss_kb,private_dirty_kb,"
                          "swap_kb,huge_pages_kb,locked_kb,name,change,active_kb,inactive_kb,"
                          "unevictable_kb,regions");
    // The heading is record 0 and the kinds follow it, so the grand total is record 8 and the rows
    // start at 9. Only totals fill the last field, the number of regions.
    EXPECT_EQ(records[8], "total,,,24,,Total,8,4,4,0,0,0,,,0,0,0,2");
    EXPECT_EQ(records[9], "region,0x00007f0000000000,0x00007f0000004000,16,rw-s,Mapped File,8,4,"
                          "4,0,0,0,\"/tmp/a, \"\"quoted\"\"\nname\",,0,0,0,");
    // The six sizes that were not read are empty fields, while the active, inactive and
    // unevictable counts are 0 here.
    EXPECT_EQ(records[10],
              "region,0x00007f0000004000,0x00007f0000006000,8,rw-p,Heap,,,,,,,[heap],,0,0,0,");
}

// With a comparison every format says what changed of each row; without one, CSV and JSON
// keep the field empty and the terminal's table leaves the column out.
TEST_F(RegionExportTest, TheChangeOfEachRowIsInEveryFormatOnceCompared) {
    const auto without = nlohmann::json::parse(FormatRegions(m_table, m_owner, RegionFormat::Json));
    EXPECT_EQ(without["regions"][1]["change"], "");
    EXPECT_EQ(FormatRegions(m_table, m_owner, RegionFormat::Table).find("Change"),
              std::string::npos);

    auto comparison = std::make_shared<SnapshotComparison>();
    RegionChange heap;
    // The change is tied to a region taken from the table's own row 1, so that row shows it and
    // row 0 stays empty.
    heap.region = m_table.RowRegion(1);
    heap.writtenPages = 2;
    comparison->regions.push_back(heap);
    m_table.SetComparison(comparison);
    const auto with = nlohmann::json::parse(FormatRegions(m_table, m_owner, RegionFormat::Json));
    EXPECT_EQ(with["regions"][0]["change"], "");
    EXPECT_EQ(with["regions"][1]["change"], "written 2 pages");
    const std::string csv = FormatRegions(m_table, m_owner, RegionFormat::Csv);
    EXPECT_NE(csv.find(",[heap],written 2 pages,0,0,0,\n"), std::string::npos) << csv;
    const std::string table = FormatRegions(m_table, m_owner, RegionFormat::Table);
    // The column is as wide as its longest text: "written 2 pages" has 15 characters, so "Change"
    // is padded by 9 and the gap of two spaces follows.
    EXPECT_NE(table.find("  Change           Name\n"), std::string::npos) << table;
    EXPECT_NE(table.find("  written 2 pages  [heap]\n"), std::string::npos) << table;
}

TEST_F(RegionExportTest, FormatsFollowTheFilterAndTheSort) {
    m_table.SetFilterText("heap");
    const auto document =
        nlohmann::json::parse(FormatRegions(m_table, m_owner, RegionFormat::Json));
    ASSERT_EQ(document["regions"].size(), 1u);
    EXPECT_EQ(document["regions"][0]["name"], "[heap]");
    const std::string table = FormatRegions(m_table, m_owner, RegionFormat::Table);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(table.rfind("42:   /bin/app\n", 0), 0u);
    EXPECT_NE(table.find("0x00007f0000004000  0x00007f0000006000        8  rw-p    Heap"),
              std::string::npos)
        << table;
    EXPECT_EQ(table.find("quoted"), std::string::npos);
}

TEST(RegionFormats, AreNamedAsTheCommandLineNamesThem) {
    EXPECT_EQ(RegionFormatNamed("table"), RegionFormat::Table);
    EXPECT_EQ(RegionFormatNamed("csv"), RegionFormat::Csv);
    EXPECT_EQ(RegionFormatNamed("json"), RegionFormat::Json);
    // Names match by exact case, and an unknown or empty one gives no format instead of a default.
    EXPECT_EQ(RegionFormatNamed("JSON"), std::nullopt);
    EXPECT_EQ(RegionFormatNamed(""), std::nullopt);
}

// Gives an empty string for a file that cannot be opened, so a missing file fails a comparison
// with expected text.
std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AtomicFile, ReplacesWholeOrLeavesTheNameAsItWas) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("memscape-atomic-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "regions.json";
    std::string why;
    ASSERT_TRUE(WriteFileAtomically(path, "first", &why)) << why;
    ASSERT_TRUE(WriteFileAtomically(path, "second", &why)) << why;
    EXPECT_EQ(Contents(path), "second");

    // A missing parent folder is not created; the write fails and the reason is the system's own
    // error text.
    EXPECT_FALSE(WriteFileAtomically((folder / "missing" / "x.csv").string(), "x", &why));
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_FALSE(WriteFileAtomically("", "x", &why));
    // Root passes over permission bits, so for it the write below would succeed and the check
    // would mean nothing.
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0500);
        // Mode 0500 lets the folder be read and entered but takes no new or renamed entries. The
        // mode is put back afterwards, since removing the file at the end needs write permission
        // too.
        EXPECT_FALSE(WriteFileAtomically(path, "third", &why));
        EXPECT_EQ(why, "Permission denied");
        ::chmod(folder.c_str(), 0700);
        EXPECT_EQ(Contents(path), "second");
    }
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
    std::filesystem::remove_all(folder);
}

} // namespace
