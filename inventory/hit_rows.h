// The hits a window lists, kept compactly so that millions of them cost little: each one's
// address and, where it was read, the bytes around it as they were then, with which of them
// could be read. The regions' names are looked up in the regions of the search (or pass)
// that found them, as the search itself names them, so no name is kept a hit.
#pragma once

#include "inventory/hit_list.h"
#include "inventory/region_list.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMemoryReader;

// The bytes kept with each hit: a few before it, the rest from it on.
constexpr std::size_t kSearchContextSize = 16;
constexpr std::size_t kSearchContextBefore = 4;

struct SearchHit {
    ULONGLONG address = 0;
    // The name of its region (a path, "[heap]"), or its kind's name where it has none.
    std::string region;
    // The kSearchContextSize bytes from contextStart on, which is kSearchContextBefore bytes
    // before the hit (fewer only near address 0), and for each whether it could be read: a
    // byte of a gap or of a page the process does not let be read holds 0, marked unread.
    ULONGLONG contextStart = 0;
    std::vector<BYTE> context;
    std::vector<bool> contextRead;
};

// Where the bytes kept around a hit at the address begin.
ULONGLONG ContextStart(ULONGLONG address);
// Gives the hit the kSearchContextSize bytes from ContextStart on, and which of them were read
// (bit k: byte k).
void SetContext(SearchHit* hit, const BYTE* context, std::uint16_t read);

class HitRows {
public:
    HitRows() = default;
    // Rows that name their regions from regions (none: "").
    explicit HitRows(std::shared_ptr<const RegionList> regions) : m_regions(std::move(regions)) {}

    std::size_t Count() const { return m_addresses.size(); }
    bool Empty() const { return m_addresses.empty(); }
    ULONGLONG Address(std::size_t i) const { return m_addresses[i]; }
    const std::vector<ULONGLONG>& Addresses() const { return m_addresses; }
    const std::shared_ptr<const RegionList>& Regions() const { return m_regions; }
    // Hit i as the search gave it: its region's name and the bytes around it.
    SearchHit Hit(std::size_t i) const;

    // Adds a hit after the others (rising addresses): its address and context, if it has any.
    void Add(const SearchHit& hit);
    // Adds a hit of no known context.
    void AddAddress(ULONGLONG address);
    // Adds a hit's address and the kSearchContextSize bytes around it (from ContextStart on),
    // with one bit a byte (bit k: byte k) for those that could be read.
    void AddContext(ULONGLONG address, const BYTE* context, std::uint16_t read);
    // Moves the rows of more after these.
    void Append(HitRows&& more);
    void Clear();

    // The values of the hits' type from the bytes kept around each, as a hit list for
    // narrowing them: false when a hit has no such bytes (a pattern longer than its context,
    // rows without any).
    bool Values(const ValueType& type, HitList* values) const;

private:
    std::shared_ptr<const RegionList> m_regions;
    std::vector<ULONGLONG> m_addresses;
    // Per hit, unless the rows are of addresses alone: the bytes around it and which of them
    // were read (where they begin follows from the address).
    std::vector<std::uint8_t> m_context; // kSearchContextSize a hit
    std::vector<std::uint16_t> m_read;
};
static_assert(kSearchContextSize <= 16, "a hit's context fits its row's bits");
