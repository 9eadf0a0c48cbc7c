/*
 * Counts how many cells fall under each swatch's colours, and shows the swatches as a list of
 * boxes, words and numbers. CountSwatches writes the counts into a caller's list, SetSwatches
 * hands a list to the control, and Draw and Text only read what it holds. A repaint therefore
 * counts nothing: when the cells change, the list must be counted and set again.
 */
#include "map/legend_key.h"

#include "platform/ui/buffered_paint.h"
#include "platform/ui/draw_text.h"

#include <algorithm>
#include <array>

namespace {

constexpr COLORREF kBackground = 0x00FFFFFF;
constexpr COLORREF kText = 0x00000000;
constexpr COLORREF kSwatchEdge = 0x00606060;
constexpr LONG kLine = 18;
constexpr LONG kSwatch = 12;

void Fill(CDC* dc, const RECT& rect, COLORREF colour) {
    CBrush brush;
    brush.CreateSolidBrush(colour);
    dc->FillRect(&rect, &brush);
}

// "1,048,576"
std::string Grouped(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Commas go in from the right, so the places still to come are not shifted: "1048576" becomes
    // "1048,576" and then "1,048,576". Three digits or fewer get none.
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

} // namespace

void CountSwatches(const PageFlags* words, DWORD count, const CCellColouring* colouring,
                   const std::vector<DWORD>& marked, std::vector<LegendSwatch>* swatches) {
    for (LegendSwatch& swatch : *swatches) {
        swatch.cells = 0;
    }
    // Where two swatches list the same colour, the earlier one takes its cells.
    auto swatchOf = [swatches](COLORREF colour) -> LegendSwatch* {
        for (LegendSwatch& swatch : *swatches) {
            if (std::find(swatch.colours.begin(), swatch.colours.end(), colour) !=
                swatch.colours.end()) {
                return &swatch;
            }
        }
        return nullptr;
    };
    // Colouring block by block keeps the buffer at one size whatever the count: 10,000 cells go as
    // 4096, 4096 and 1808.
    constexpr DWORD kBlock = 4096;
    std::array<COLORREF, kBlock> colours{};
    // No 0x00BBGGRR colour has this value, so the first cell is looked up.
    COLORREF last = 0xFFFFFFFF;
    LegendSwatch* lastSwatch = nullptr;
    for (DWORD first = 0; first < count; first += kBlock) {
        const DWORD n = std::min(kBlock, count - first);
        if (colouring != nullptr) {
            colouring->ColourCells(first, words + first, n, colours.data());
        } else {
            for (DWORD i = 0; i < n; ++i) {
                colours[i] = CellColor(words[first + i]);
            }
        }
        // Cells alike come in long runs: the swatch of the last colour is kept.
        for (DWORD i = 0; i < n; ++i) {
            if (colours[i] != last) {
                last = colours[i];
                lastSwatch = swatchOf(last);
            }
            if (lastSwatch != nullptr) {
                ++lastSwatch->cells;
            }
        }
    }
    // Marked cells were counted above by the colour beneath the mark, and here each moves to the
    // mark's swatch: 10 cells alike with 2 marked end as 8 and 2. Without a swatch for the mark
    // they stay where they were.
    LegendSwatch* marks = swatchOf(kMarkColour);
    for (const DWORD cell : marked) {
        if (cell >= count || marks == nullptr) {
            continue;
        }
        COLORREF under = 0;
        if (colouring != nullptr) {
            colouring->ColourCells(cell, words + cell, 1, &under);
        } else {
            under = CellColor(words[cell]);
        }
        // The count is unsigned, so the test for more than zero keeps it from wrapping round.
        if (LegendSwatch* swatch = swatchOf(under); swatch != nullptr && swatch->cells > 0) {
            --swatch->cells;
        }
        ++marks->cells;
    }
}

BEGIN_MESSAGE_MAP(CLegendKey, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CLegendKey::SetSwatches(std::vector<LegendSwatch> swatches) {
    m_swatches = std::move(swatches);
    if (m_hWnd != nullptr) {
        Invalidate();
    }
}

std::string CLegendKey::Text() const {
    std::string text;
    for (const LegendSwatch& swatch : m_swatches) {
        // Each line ends in a newline, the last one too; with no swatches the text is empty.
        text += swatch.words + '\t' + Grouped(swatch.cells) + '\n';
    }
    return text;
}

void CLegendKey::Draw(CDC* dc, LONG width, LONG height) {
    Fill(dc, RECT{0, 0, width, height}, kBackground);
    const HDC hdc = dc->GetSafeHdc();
    SetTextColor(hdc, kText);
    CBrush edge;
    edge.CreateSolidBrush(kSwatchEdge);
    LONG y = 3;
    for (const LegendSwatch& swatch : m_swatches) {
        const RECT box{4, y + 3, 4 + kSwatch, y + 3 + kSwatch};
        // A swatch without colours shows as an empty box, only its edge standing out.
        Fill(dc, box, swatch.colours.empty() ? kBackground : swatch.colours.front());
        dc->FrameRect(&box, &edge);
        // The words stop 70 pixels short of the right edge, which leaves the count's column,
        // starting at 68, clear of them.
        RECT words{4 + kSwatch + 6, y, width - 70, y + kLine};
        DrawTextA(hdc, swatch.words.c_str(), -1, &words, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        const std::string cells = Grouped(swatch.cells);
        RECT count{width - 68, y, width - 4, y + kLine};
        DrawTextA(hdc, cells.c_str(), -1, &count, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        y += kLine;
    }
}

void CLegendKey::OnPaint() {
    PaintBuffered(this,
                  [this](CDC* picture, LONG width, LONG height) { Draw(picture, width, height); });
}
