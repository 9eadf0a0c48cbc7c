// The map's cells coloured by what the kernel knows of each committed page's frame: the list
// it is on, the size of page it is part of, how many times it is mapped, or its memory node.
// Reserved, free and unseen pages keep the colours of their state, as with residency.
#pragma once

#include "map/address_map.h"
#include "platform/process/page_frames.h"

#include <cstddef>
#include <string>
#include <vector>

enum class FrameColours { Lists, PageSize, Sharing, Node };

// The colouring's names: "Kernel Lists", "Page Size", "Sharing", "Memory Node"; and its word on
// the command line: "lists", "page-size", "sharing", "node".
const char* FrameColoursName(FrameColours colours);
const char* FrameColoursWord(FrameColours colours);
// What the frames must be read for to colour by it.
DWORD FrameColoursNeed(FrameColours colours);

// One swatch of a key: its colour (0x00BBGGRR) and its words. The colours are those of the
// Okabe-Ito palette that residency uses, "not in memory" the same sky blue in every key.
struct FrameLegendEntry {
    COLORREF colour;
    std::string words;
    const char* colourName = ""; // "vermillion"
};

// The key's swatches of a colouring, in order; for Memory Node one for each node the values
// hold (node 0 at least) and "in memory, node not known" after them, then "not in memory".
std::vector<FrameLegendEntry> FrameLegend(FrameColours colours,
                                          const std::vector<PAGE_FRAME>& values);

// The most swatches a key has: nodes past this many share the colours of the first ones.
constexpr std::size_t kNodeColours = 6;

// The swatch (an index into FrameLegend's) of a page.
BYTE FrameKeyOf(FrameColours colours, const PAGE_FRAME& frame, std::size_t nodeSwatches);

class CFrameColouring final : public CCellColouring {
public:
    void SetColours(FrameColours colours);
    FrameColours Colours() const { return m_colours; }

    // One record a page of the map; Update() once they changed.
    std::vector<PAGE_FRAME>& Values() { return m_values; }
    const std::vector<PAGE_FRAME>& Values() const { return m_values; }
    const PAGE_FRAME* At(DWORD page) const {
        return page < m_values.size() ? &m_values[page] : nullptr;
    }
    // Works out each page's swatch from the values (and the key, which may gain a node).
    void Update();
    // The key on show, and each page's swatch in it.
    const std::vector<FrameLegendEntry>& Legend() const { return m_legend; }
    const std::vector<BYTE>& Keys() const { return m_keys; }
    // The swatches the pages of frames would have in the key on show (nodes not in it take
    // the colour of a node that is).
    void KeysOf(const std::vector<PAGE_FRAME>& frames, std::vector<BYTE>* keys) const;
    // Takes a later reading's records in exchange for those on show, with their swatches as
    // KeysOf gave them (both vectors then hold the earlier ones, for the next reading's use).
    // True when the key changed with them (a node came or went): then every swatch may have.
    bool Exchange(std::vector<PAGE_FRAME>& values, std::vector<BYTE>& keys);

    // Whether the values were read; while not, every cell keeps its state's colour, and Why()
    // says what stopped the reading. Found() says what the reading could not give.
    bool Known() const { return m_known; }
    void SetKnown(bool known, std::string why, PageFramesFound found);
    const std::string& Why() const { return m_why; }
    const PageFramesFound& Found() const { return m_found; }

    void ColourCells(DWORD first, const PageFlags* flags, DWORD count,
                     COLORREF* colours) const override;

private:
    FrameColours m_colours = FrameColours::Lists;
    std::vector<PAGE_FRAME> m_values;
    std::vector<BYTE> m_keys;
    std::vector<FrameLegendEntry> m_legend;
    std::vector<COLORREF> m_colourOfKey;
    std::size_t m_nodeSwatches = 1;
    bool m_known = false;
    std::string m_why;
    PageFramesFound m_found;
};

// Every flag of a page in one line: "In memory: active, dirty, anonymous, part of a transparent
// huge page, mapped 3 times, node 0"; "Not in memory"; what was not read is left out.
std::string FrameWords(const PAGE_FRAME& frame, const PageFramesFound& found);
