// Files of hits: written and read back the same in CSV and JSON (names that are not UTF-8 or
// that hold separators included), and what a file from outside may hold refused with its
// reason: another file, broken fields, addresses that do not rise, too many bytes.
#include "inventory/hit_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each hit takes four bytes of the values, in the order of the addresses. Read as big-endian, they
// are -2, 7 and 0x12345678, which is 305419896.
HitList SomeHits() {
    HitList hits;
    hits.type = *ValueTypeNamed("i32be");
    hits.addresses = {0x1000, 0x1004, 0x7f0000002000};
    hits.values = {0xff, 0xff, 0xff, 0xfe, 0, 0, 0, 7, 0x12, 0x34, 0x56, 0x78};
    return hits;
}

RegionList SomeRegions() {
    RegionList regions;
    Region a;
    a.start = 0x1000;
    a.end = 0x2000;
    // The comma, quotes and line break force quoting in CSV, and the byte 0xff makes the name
    // invalid as UTF-8, which JSON text must be. The first two hits lie in this region.
    a.name = "/tmp/odd,\"name\"\nx\xff";
    Region b;
    b.start = 0x7f0000000000;
    b.end = 0x7f0000010000;
    b.kind = RegionKind::Heap;
    b.name = "[heap]";
    regions.regions = {a, b};
    return regions;
}

class HitFiles : public testing::Test {
protected:
    // mkdtemp writes the name it chose over the X's, so the folder must be a writable array and
    // Path is usable only from here on.
    void SetUp() override { ASSERT_NE(mkdtemp(m_folder), nullptr); }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string Path(const std::string& name) const { return std::string(m_folder) + "/" + name; }

private:
    char m_folder[32] = "/tmp/memscape-hits-XXXXXX";
};

TEST_F(HitFiles, SavedAndOpenedTheSameInEitherFormat) {
    const HitList hits = SomeHits();
    for (const char* name : {"hits.csv", "hits.JSON"}) {
        const std::string path = Path(name);
        std::string why;
        ASSERT_TRUE(SaveHits(path, hits, SomeRegions(), {42, "/bin/x"}, &why)) << why;
        HitList back;
        HitOwner owner;
        ASSERT_TRUE(OpenHits(path, &back, &owner, &why)) << why;
        EXPECT_EQ(back.type, hits.type);
        EXPECT_EQ(back.addresses, hits.addresses);
        EXPECT_EQ(back.values, hits.values);
        // The CSV columns have no place for the owner, so only JSON is expected to give the
        // process back.
        if (HitFileFormatFor(path) == HitFileFormat::Json) {
            EXPECT_EQ(owner.processId, 42u);
        }
    }
    // What each holds for a person beside the bytes: the value and the region's name.
    const std::string csv = FormatHits(hits, SomeRegions(), {}, HitFileFormat::Csv);
    // Addresses are padded to 16 digits. The name is put in quotes with its own quotes doubled,
    // while its line break and odd byte stand unchanged, so one hit can span two lines of text.
    EXPECT_TRUE(
        csv.starts_with("address,type,bytes,value,region\n"
                        "0x0000000000001000,i32be,fffffffe,-2,\"/tmp/odd,\"\"name\"\"\nx\xff\"\n"))
        << csv;
    // Parsing succeeds only if the odd name was written as valid UTF-8. Its exact bytes are kept
    // as hex beside it, a field left out for a name like [heap] that needs no such help.
    const nlohmann::json json =
        nlohmann::json::parse(FormatHits(hits, SomeRegions(), {42, "/bin/x"}, HitFileFormat::Json));
    EXPECT_EQ(json["hits"][2]["region"], "[heap]");
    EXPECT_EQ(json["hits"][2]["value"], "305419896");
    EXPECT_EQ(json["hits"][0]["region_hex"], "2f746d702f6f64642c226e616d65220a78ff");
    EXPECT_FALSE(json["hits"][2].contains("region_hex"));
}

// A text that begins with a brace is judged as JSON; the others, even a JSON array, are judged by
// their first line as CSV. Equal addresses count as not rising, and a two-byte value at the
// highest address runs past the top.
TEST_F(HitFiles, WhatIsNotAFileOfHitsIsRefusedWithItsReason) {
    struct Case {
        std::string text;
        std::string refusalHas;
    };
    const std::string heading = "address,type,bytes,value,region\n";
    const Case cases[] = {
        {"", "first line"},
        {"address,type\n", "first line"},
        {heading, "no hits"},
        {heading + "0x10,u8,01,1,x,extra\n", "6 fields"},
        {heading + "0x10,u9,01,1,x\n", "not a type"},
        {heading + "16,u8,01,1,x\n", "not an address"},
        {heading + "0x10,u8,0g,1,x\n", "hex digits"},
        {heading + "0x10,u16le,01,1,x\n", "u16le has 2"},
        {heading + "0x10,u8,01,1,x\n0x10,u8,02,2,x\n", "do not rise"},
        {heading + "0x10,u8,01,1,x\n0x20,i8,02,2,x\n", "more than one type"},
        {heading + "0x10,u8,01,1,\"x\n", "not closed"},
        {heading + "0xffffffffffffffff,u16le,0102,1,x\n", "past the top"},
        {"{\"format\": \"memscape-hits\", \"version\": 2, \"type\": \"u8\", \"hits\": []}",
         "version"},
        {"{\"format\": \"other\"}", "format"},
        {"{\"version\": 1, \"type\": \"u8\", \"hits\": [{\"address\": \"0x10\", \"bytes\": "
         "\"01\"}]}",
         "not a file of hits"},
        {"{\"format\": \"memscape-hits\", \"version\": 1, \"type\": \"u8\", \"hits\": "
         "[{\"address\": "
         "\"0x10\"}]}",
         "lacks"},
        {"{\"format\": \"memscape-hits\", \"version\": 1, \"type\": \"u8\", \"hits\": "
         "[{\"address\": "
         "16, \"bytes\": \"01\"}]}",
         "not a text"},
        {"{\"format\": \"memscape-hits\", \"version\": 1, \"type\": \"u8\", \"hits\": [1]}",
         "not a JSON object"},
        {"{\"format\": \"memscape-hits\", \"version\": 1, \"type\": \"u8\", \"hits\": [",
         "not JSON"},
        {"[1, 2]", "first line"},
    };
    for (const Case& c : cases) {
        HitList hits;
        HitOwner owner;
        const std::string refusal = ParseHits(c.text, &hits, &owner);
        EXPECT_NE(refusal.find(c.refusalHas), std::string::npos)
            << "\"" << c.text << "\" gave \"" << refusal << "\"";
        // Holds also where a good row comes before the bad one: a refused text hands over no hits
        // at all.
        EXPECT_EQ(hits.Count(), 0u);
    }
    // Fields of no interest are passed over, in any order.
    HitList hits;
    HitOwner owner;
    // An empty text means success. The type comes after the hits here, so the check that 0100 has
    // the two bytes of u16le cannot depend on having seen the type first.
    EXPECT_EQ(ParseHits("{\"hits\": [{\"bytes\": \"0100\", \"note\": {\"a\": [1]}, \"address\": "
                        "\"0x10\"}], \"extra\": [[]], \"type\": \"u16le\", \"version\": 1, "
                        "\"format\": \"memscape-hits\"}",
                        &hits, &owner),
              "");
    EXPECT_EQ(hits.Count(), 1u);
}

TEST_F(HitFiles, AFileTooLargeOrNotRegularIsNotRead) {
    const std::string big = Path("big.csv");
    { std::ofstream file(big); }
    // Extends the empty file to one byte over the limit without writing its contents.
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(kHitFileLimit + 1)), 0);
    HitList hits;
    HitOwner owner;
    std::string why;
    EXPECT_FALSE(OpenHits(big, &hits, &owner, &why));
    EXPECT_NE(why.find("too large"), std::string::npos) << why;
    const std::string fifo = Path("fifo");
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so the refusal
    // must come without such a wait.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(OpenHits(fifo, &hits, &owner, &why));
    EXPECT_NE(why.find("FIFO"), std::string::npos) << why;
}

} // namespace
