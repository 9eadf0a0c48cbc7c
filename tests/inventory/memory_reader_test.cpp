// Reads at full addresses: across 4 GB windows, short at holes, refused without a handle.
#include "inventory/memory_reader.h"
#include "platform/process/fake_process_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

TEST(MemoryReader, ReadsAcrossWindowsAndStopsAtTheFirstHole) {
    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    FakeProcess& p = fake.Add(5);
    const ULONGLONG boundary = 0x7f0100000000ULL;
    std::vector<BYTE> bytes(0x2000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<BYTE>(i * 7);
    }
    p.memory[boundary - 0x1000] = bytes; // runs on into the next window
    fake.Add(6, {});

    CProcessTable table;
    CMemoryReader reader;
    EXPECT_EQ(reader.Open(table, 0), -1);
    ASSERT_EQ(table.Refresh(), 0);
    EXPECT_EQ(reader.Open(table, 2), -2);
    EXPECT_EQ(reader.Open(table, 1), -3);
    EXPECT_EQ(reader.Read(boundary, bytes.data(), 1), 0u);
    ASSERT_EQ(reader.Open(table, 0), 0);

    std::vector<BYTE> out(0x3000, 0xEE);
    // Across the window boundary, then short where the bytes end.
    EXPECT_EQ(reader.Read(boundary - 0x1000, out.data(), out.size()), 0x2000u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));
    EXPECT_EQ(out[0x2000], 0xEE);
    EXPECT_EQ(reader.Read(boundary + 4, out.data(), 4), 4u);
    EXPECT_EQ(out[0], bytes[0x1004]);
    EXPECT_EQ(reader.Read(boundary + 0x1000, out.data(), 4), 0u);
    reader.Close();
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

} // namespace

// Many spans read at once: each whole, past its zeros and gaps, as reads run by run give it;
// the stretches it cannot read named; nothing of them once the process has ended.
TEST(MemoryReader, ReadsManySpansWholeAndSaysWhatCouldNotBeRead) {
    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    FakeProcess& p = fake.Add(5);
    std::vector<BYTE> bytes(0x3000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<BYTE>(i % 253 + 1);
    }
    p.memory[0x10000] = bytes;
    p.untouched = {{0x13000, 0x14000}};
    p.memory[0x20000] = bytes;
    CMemoryReader reader;
    ASSERT_EQ(reader.OpenProcessId(5), 0);

    std::vector<BYTE> out(0x100, 0xEE);
    const std::vector<PROCESS_READ_SPAN> spans = {
        {0x10010, 0x10, out.data()},        // present
        {0x12FF8, 0x10, out.data() + 0x10}, // present, then untouched
        {0x13FF8, 0x10, out.data() + 0x20}, // untouched, then nothing
        {0x1FFF8, 0x10, out.data() + 0x30}, // nothing, then present
        {0x20000, 0, out.data() + 0x40},    // no bytes
        {0x22FF0, 0x20, out.data() + 0x40}, // present, then nothing
    };
    std::vector<PROCESS_READ_GAP> gaps;
    ASSERT_TRUE(reader.ReadSpans(spans, false, &gaps));
    const std::vector<std::pair<ULONGLONG, ULONGLONG>> expected = {
        {0x14000, 0x14008}, {0x1FFF8, 0x20000}, {0x23000, 0x23010}};
    ASSERT_EQ(gaps.size(), expected.size());
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        EXPECT_EQ(std::make_pair(gaps[i].Start, gaps[i].End), expected[i]) << i;
    }
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 0x10, bytes.begin() + 0x10));
    EXPECT_TRUE(std::equal(out.begin() + 0x10, out.begin() + 0x18, bytes.end() - 8));
    EXPECT_EQ(std::vector<BYTE>(out.begin() + 0x18, out.begin() + 0x28), std::vector<BYTE>(16, 0));
    EXPECT_TRUE(std::equal(out.begin() + 0x38, out.begin() + 0x40, bytes.begin()));
    EXPECT_TRUE(std::equal(out.begin() + 0x40, out.begin() + 0x50, bytes.end() - 16));

    // Buffers that hold zeros already keep them untouched where memory was never touched.
    std::fill(out.begin(), out.end(), 0xEE);
    gaps.clear();
    ASSERT_TRUE(reader.ReadSpans({{0x13000, 0x10, out.data()}}, true, &gaps));
    EXPECT_TRUE(gaps.empty());
    EXPECT_EQ(out[0], 0xEE);

    // The process ends between one span and the next: nothing of the read is to be used.
    int reads = 0;
    fake.onRead = [&] {
        if (++reads == 2) {
            fake.processes.front().ended = true;
        }
    };
    gaps.clear();
    EXPECT_FALSE(reader.ReadSpans(spans, false, &gaps));
    EXPECT_TRUE(reader.Ended());
    EXPECT_FALSE(reader.ReadSpans(spans, false, &gaps));
}
