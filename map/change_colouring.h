// The map's cells coloured by what changed since a snapshot: newly mapped, unmapped,
// replaced, access changed, contents changed, unknown (unread at one of the two times);
// unchanged pages keep the colour of their state, dimmed, so that the changes stand out.
#pragma once

#include "inventory/snapshot_compare.h"
#include "map/address_map.h"

#include <memory>

// The colours are six of the Okabe-Ito palette, chosen to read apart from each other and
// from the dimmed state colours for people with the common colour-vision deficiencies too.
struct ChangeLegendEntry {
    PageChange change;
    COLORREF colour;   // 0x00BBGGRR
    const char* words; // "contents changed"
    const char* colourName;
};
constexpr ChangeLegendEntry kChangeLegend[] = {
    {PageChange::NewlyMapped, 0x739E00, "newly mapped", "bluish green"},
    {PageChange::Unmapped, 0x005ED5, "unmapped", "vermillion"},
    {PageChange::Replaced, 0xE9B456, "replaced", "sky blue"},
    {PageChange::AccessChanged, 0xA779CC, "access changed", "reddish purple"},
    {PageChange::ContentsChanged, 0x009FE6, "contents changed", "orange"},
    {PageChange::Unknown, 0x42E4F0, "unknown (unread at one time)", "yellow"},
};

// The entry of a change; null for unchanged pages (and those unmapped at both times), which
// keep their state's colour, dimmed.
const ChangeLegendEntry* ChangeLegendOf(PageChange change);

// A state colour dimmed: halfway to a mid gray.
COLORREF DimmedColour(COLORREF colour);

class CChangeColouring final : public CCellColouring {
public:
    // The comparison to colour by, and the base of the 4 GB window the map shows.
    void SetComparison(std::shared_ptr<const SnapshotComparison> comparison, ULONGLONG window);
    // Colours the cells of that whole-process layout from now on (null: the window's pages); a
    // cell shows the most significant change among its pages, and a fold the changes of the
    // gap it stands for. The layout stays the caller's.
    void SetLayout(const WholeLayout* layout) { m_layout = layout; }
    const SnapshotComparison* Comparison() const { return m_comparison.get(); }
    const std::shared_ptr<const SnapshotComparison>& Shared() const { return m_comparison; }
    // The change of the page at an offset in the window on show.
    PageChange ChangeAt(DWORD offset) const;
    // The region of either time that holds the offset, or null.
    const RegionChange* RegionAt(DWORD offset) const;

    void ColourCells(DWORD first, const PageFlags* flags, DWORD count,
                     COLORREF* colours) const override;
    // The changes in the legend's order, then the dimmed states in theirs.
    BYTE Significance(COLORREF colour) const override;

private:
    // The most significant change over [start, end), None for none.
    PageChange ChangeOver(ULONGLONG start, ULONGLONG end) const;
    void ColourLayoutCells(DWORD first, const PageFlags* flags, DWORD count,
                           COLORREF* colours) const;

    const WholeLayout* m_layout = nullptr;
    std::shared_ptr<const SnapshotComparison> m_comparison;
    ULONGLONG m_window = 0;
};
