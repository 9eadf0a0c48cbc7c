// The key of the colouring on show: a swatch, its words and how many cells of the picture are
// painted in it, one line each. The counts come from painting the cells' colours as the map
// does, so that the key says what the picture shows.
#pragma once

#include "map/address_map.h"
#include "platform/gdi/dc.h"
#include "platform/ui/static_control.h"

#include <cstdint>
#include <string>
#include <vector>

struct LegendSwatch {
    // The colours that count as this swatch (the first is drawn): one, or several for a
    // swatch such as "unchanged", whose cells keep their state's colour, dimmed.
    std::vector<COLORREF> colours;
    std::string words;
    std::uint64_t cells = 0;
};

// Counts the cells of each swatch: the colour the colouring (null: the state) gives each of
// count cells whose words are words, the marked cells (their indexes) in kMarkColour over it.
// A cell whose colour no swatch has counts in none.
void CountSwatches(const PageFlags* words, DWORD count, const CCellColouring* colouring,
                   const std::vector<DWORD>& marked, std::vector<LegendSwatch>* swatches);

class CLegendKey : public CStatic {
public:
    // What to draw; repaints.
    void SetSwatches(std::vector<LegendSwatch> swatches);
    const std::vector<LegendSwatch>& Swatches() const { return m_swatches; }
    // The key as text, a line a swatch: its words, a tab, its count of cells.
    std::string Text() const;

    // Paints the key into dc, an area of width x height.
    void Draw(CDC* dc, LONG width, LONG height);

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    std::vector<LegendSwatch> m_swatches;
};
