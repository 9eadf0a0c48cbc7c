// The map's cells coloured by where each committed page lives: in memory for this process
// alone, in memory shared with others, in swap, or nowhere yet. Reserved, free and unseen
// pages keep the colours of their state.
#pragma once

#include "map/address_map.h"
#include "platform/process/process_api.h"

#include <string>
#include <utility>
#include <vector>

// The colours are five of the Okabe-Ito palette, chosen to read apart from each other and
// from the state colours that stay (pure blue, pure green, gray) for people with the common
// colour-vision deficiencies as well.
struct ResidencyLegendEntry {
    BYTE residency;    // PAGE_RESIDENCY_*
    COLORREF colour;   // 0x00BBGGRR
    const char* words; // "resident, exclusive"
    const char* colourName;
};
constexpr ResidencyLegendEntry kResidencyLegend[] = {
    {PAGE_RESIDENCY_EXCLUSIVE, 0x005ED5, "resident, exclusive", "vermillion"},
    {PAGE_RESIDENCY_SHARED, 0x009FE6, "resident, shared", "orange"},
    {PAGE_RESIDENCY_SWAPPED, 0xA779CC, "swapped", "reddish purple"},
    {PAGE_RESIDENCY_NOT_PRESENT, 0xE9B456, "not present", "sky blue"},
    {PAGE_RESIDENCY_UNKNOWN, 0x42E4F0, "unknown", "yellow"},
};

// The entry of a residency value (unknown for a value out of range).
const ResidencyLegendEntry& ResidencyLegendOf(BYTE residency);

class CResidencyColouring final : public CCellColouring {
public:
    // One value a page of the map, PAGE_RESIDENCY_UNKNOWN until read.
    std::vector<BYTE>& Values() { return m_values; }
    const std::vector<BYTE>& Values() const { return m_values; }
    BYTE At(DWORD page) const {
        return page < m_values.size() ? m_values[page] : PAGE_RESIDENCY_UNKNOWN;
    }

    // Whether the values were read; while not, every cell keeps its state's colour, and
    // Why() says what stopped the reading.
    bool Known() const { return m_known; }
    void SetKnown(bool known, std::string why = std::string()) {
        m_known = known;
        m_why = std::move(why);
    }
    const std::string& Why() const { return m_why; }

    void ColourCells(DWORD first, const PageFlags* flags, DWORD count,
                     COLORREF* colours) const override;
    // The legend's colours in its order, over the states'.
    BYTE Significance(COLORREF colour) const override;

private:
    std::vector<BYTE> m_values;
    bool m_known = false;
    std::string m_why;
};
