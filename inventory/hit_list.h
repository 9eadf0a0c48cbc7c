// The hits of a search kept for narrowing: their addresses, rising, and the bytes of each
// value as it was last read, all of one type. Millions of hits take 8 bytes and the value's
// size each, nothing more: names and context are looked up only for the hits on show.
#pragma once

#include "inventory/value_type.h"
#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The most hits a list holds: a search stops there and says so (about 130 MB of 8-byte
// values). A wider first pass is a value snapshot.
constexpr std::size_t kHitListLimit = std::size_t{1} << 23;

struct HitList {
    ValueType type;
    std::vector<ULONGLONG> addresses;
    std::vector<std::uint8_t> values; // type.size bytes a hit

    std::size_t Count() const { return addresses.size(); }
    const std::uint8_t* Value(std::size_t i) const { return values.data() + i * type.size; }
    // Whether the addresses rise and the values fit them: what a list read from a file must be.
    bool IsWellFormed() const;
};
