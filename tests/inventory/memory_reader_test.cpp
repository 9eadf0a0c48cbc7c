// Reads at full addresses: across 4 GB windows, short at holes, refused without a handle.
#include "inventory/memory_reader.h"
#include "platform/process/fake_process_services.h"

#include <gtest/gtest.h>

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
