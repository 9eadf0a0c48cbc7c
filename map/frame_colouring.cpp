/*
 * Turns what is known of each page's frame into a legend, a one-byte key per page and the cells'
 * colours. A key is an index into the legend: Swatches lays out the entries, FrameKeyOf picks one
 * for a frame, and ColourCells looks its colour up, so the order in Swatches and the numbers in
 * FrameKeyOf must change together. CFrameColouring keeps values, keys and the count of node
 * swatches in step through Update and Exchange. FrameWords describes a single frame in text from
 * the same facts.
 */
#include "map/frame_colouring.h"

#include <algorithm>
#include <array>

namespace {

// Okabe-Ito, as 0x00BBGGRR.
constexpr COLORREF kVermillion = 0x005ED5;
constexpr COLORREF kOrange = 0x009FE6;
constexpr COLORREF kReddishPurple = 0xA779CC;
constexpr COLORREF kSkyBlue = 0xE9B456;
constexpr COLORREF kYellow = 0x42E4F0;
constexpr COLORREF kBluishGreen = 0x739E00;
constexpr COLORREF kBlue = 0xB27200;
constexpr COLORREF kBlack = 0x000000;

constexpr const char* kNotInMemory = "not in memory";

bool InMemory(const PAGE_FRAME& frame) {
    return frame.Residency == PAGE_RESIDENCY_EXCLUSIVE || frame.Residency == PAGE_RESIDENCY_SHARED;
}

bool Has(const PAGE_FRAME& frame, KERNEL_PAGE_FLAG flag) {
    return (frame.KernelFlags & KpfBit(flag)) != 0;
}

// The huge zero page has no memory of its own, so residency calls it not in memory; its frame
// says what it is.
bool HugeZero(const PAGE_FRAME& frame) {
    // Both flags are needed, since KPF_ZERO_PAGE alone also marks the ordinary zero page; flags
    // count only once the frame was read.
    return frame.FrameRead != 0 && Has(frame, KPF_ZERO_PAGE) && Has(frame, KPF_THP);
}

// The most nodes the values name, at least one.
std::size_t NodeSwatches(const std::vector<PAGE_FRAME>& values) {
    // Starting at 0 makes an empty list, or one with only negative (unknown) nodes, give one
    // swatch; a highest node of 2 gives three.
    int highest = 0;
    for (const PAGE_FRAME& frame : values) {
        highest = std::max<int>(highest, frame.Node);
    }
    return std::min<std::size_t>(static_cast<std::size_t>(highest) + 1, kNodeColours);
}

// Indexed by node number. Sky blue and black are left out because the node legend uses them for
// pages not in memory and nodes not known.
constexpr COLORREF kNodeColourList[kNodeColours] = {kOrange, kVermillion,  kReddishPurple,
                                                    kYellow, kBluishGreen, kBlue};

} // namespace

const char* FrameColoursName(FrameColours colours) {
    switch (colours) {
    case FrameColours::Lists:
        return "Kernel Lists";
    case FrameColours::PageSize:
        return "Page Size";
    case FrameColours::Sharing:
        return "Sharing";
    case FrameColours::Node:
        return "Memory Node";
    }
    return "";
}

const char* FrameColoursWord(FrameColours colours) {
    switch (colours) {
    case FrameColours::Lists:
        return "lists";
    case FrameColours::PageSize:
        return "page-size";
    case FrameColours::Sharing:
        return "sharing";
    case FrameColours::Node:
        return "node";
    }
    return "";
}

DWORD FrameColoursNeed(FrameColours colours) {
    switch (colours) {
    // The counts beside the flags cost little (a page the pagemap says is mapped once needs no
    // count read), and they let the read-out give every flag of a page in one line.
    case FrameColours::Lists:
    case FrameColours::PageSize:
    case FrameColours::Sharing:
        return PAGE_FRAME_FLAGS | PAGE_FRAME_COUNTS;
    case FrameColours::Node:
        return PAGE_FRAME_NODES;
    }
    return 0;
}

namespace {

// Black has no case of its own and comes from the default, so a new colour needs a case here or
// its legend entry will be called black.
const char* ColourName(COLORREF colour) {
    switch (colour) {
    case kVermillion:
        return "vermillion";
    case kOrange:
        return "orange";
    case kReddishPurple:
        return "reddish purple";
    case kSkyBlue:
        return "sky blue";
    case kYellow:
        return "yellow";
    case kBluishGreen:
        return "bluish green";
    case kBlue:
        return "blue";
    default:
        return "black";
    }
}

// Fills in the colour names, which Swatches leaves unset, so that a name follows from its colour
// in one place.
std::vector<FrameLegendEntry> Named(std::vector<FrameLegendEntry> legend) {
    for (FrameLegendEntry& entry : legend) {
        entry.colourName = ColourName(entry.colour);
    }
    return legend;
}

std::vector<FrameLegendEntry> Swatches(FrameColours colours, const std::vector<PAGE_FRAME>& values);

} // namespace

std::vector<FrameLegendEntry> FrameLegend(FrameColours colours,
                                          const std::vector<PAGE_FRAME>& values) {
    return Named(Swatches(colours, values));
}

namespace {

// An entry's position is the key FrameKeyOf returns for it: under Lists, key 3 is the yellow
// entry. Moving an entry here without changing the key there would colour pages with another
// entry's meaning.
std::vector<FrameLegendEntry> Swatches(FrameColours colours,
                                       const std::vector<PAGE_FRAME>& values) {
    switch (colours) {
    case FrameColours::Lists:
        return {{kVermillion, "active"},
                {kOrange, "inactive"},
                {kReddishPurple, "unevictable or locked"},
                {kYellow, "in memory, on no list (the zero page, or in transit)"},
                {kSkyBlue, kNotInMemory}};
    case FrameColours::PageSize:
        return {{kOrange, "4 KB page"},
                {kVermillion, "part of a transparent huge page"},
                {kYellow, "the huge zero page"},
                {kReddishPurple, "hugetlb page"},
                {kSkyBlue, kNotInMemory}};
    case FrameColours::Sharing:
        return {{kOrange, "mapped once"},
                {kYellow, "mapped twice"},
                {kVermillion, "mapped 3 to 9 times"},
                {kReddishPurple, "mapped 10 or more times"},
                {kSkyBlue, kNotInMemory}};
    case FrameColours::Node: {
        std::vector<FrameLegendEntry> legend;
        const std::size_t nodes = NodeSwatches(values);
        for (std::size_t node = 0; node < nodes; ++node) {
            std::string words = "node " + std::to_string(node);
            // The last colour also stands for higher nodes, because FrameKeyOf clamps them to it.
            if (node + 1 == kNodeColours) {
                words += " (and the nodes above it)";
            }
            legend.push_back({kNodeColourList[node], words});
        }
        if (nodes == 1) {
            legend[0].words += ", the one node every page in memory is on";
        }
        // These two follow the node entries at nodeSwatches and nodeSwatches + 1: with three
        // nodes, black is key 3 and sky blue key 4.
        legend.push_back({kBlack, "in memory, node not known"});
        legend.push_back({kSkyBlue, kNotInMemory});
        return legend;
    }
    }
    return {};
}

} // namespace

// For Memory Node, nodeSwatches must be the count the legend was built with, and at least 1, or
// the subtraction in the clamp would wrap. The other colourings ignore it.
BYTE FrameKeyOf(FrameColours colours, const PAGE_FRAME& frame, std::size_t nodeSwatches) {
    switch (colours) {
    case FrameColours::Lists:
        switch (PageListOf(frame)) {
        case PageList::Active:
            return 0;
        case PageList::Inactive:
            return 1;
        case PageList::Unevictable:
            return 2;
        case PageList::NoList:
            return 3;
        case PageList::NotInMemory:
            return 4;
        }
        return 4;
    case FrameColours::PageSize:
        // Comes before the residency test, which would otherwise send the huge zero page to "not
        // in memory".
        if (HugeZero(frame)) {
            return 2;
        }
        if (!InMemory(frame)) {
            return 4;
        }
        if (Has(frame, KPF_HUGE)) {
            return 3;
        }
        return Has(frame, KPF_THP) ? 1 : 0;
    case FrameColours::Sharing:
        if (!InMemory(frame)) {
            return 4;
        }
        // Counts of 0 and 1 share key 0, 2 gives 1, 3 to 9 give 2, and 10 or more give 3.
        return frame.MapCount <= 1 ? 0 : frame.MapCount == 2 ? 1 : frame.MapCount < 10 ? 2 : 3;
    case FrameColours::Node:
        if (!InMemory(frame)) {
            return static_cast<BYTE>(nodeSwatches + 1);
        }
        // Must precede the cast below: a negative node would become a huge unsigned number and be
        // clamped to the last node's swatch.
        if (frame.Node < 0) {
            return static_cast<BYTE>(nodeSwatches);
        }
        // With six swatches, node 8 gets key 5, the same as node 5.
        return static_cast<BYTE>(
            std::min<std::size_t>(static_cast<std::size_t>(frame.Node), nodeSwatches - 1));
    }
    return 0;
}

void CFrameColouring::SetColours(FrameColours colours) {
    m_colours = colours;
    Update();
}

// Rebuilds all that follows from the colouring and the values. The swatch count is set first
// because KeysOf reads it, and the legend must be made from the same values for its entries to
// match the keys.
void CFrameColouring::Update() {
    // Only Memory Node's key depends on the values.
    m_nodeSwatches = m_colours == FrameColours::Node ? NodeSwatches(m_values) : 1;
    m_legend = FrameLegend(m_colours, m_values);
    m_colourOfKey.clear();
    for (const FrameLegendEntry& entry : m_legend) {
        m_colourOfKey.push_back(entry.colour);
    }
    KeysOf(m_values, &m_keys);
}

namespace {

// The swatches of frames in the colouring known at compile time, so that the choice is made
// once and not for each of a million pages.
template <FrameColours kColours>
void KeysIn(const std::vector<PAGE_FRAME>& frames, std::size_t nodeSwatches, BYTE* keys) {
    // Writes one key per frame and does not grow the buffer; KeysOf sizes it beforehand.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        keys[i] = FrameKeyOf(kColours, frames[i], nodeSwatches);
    }
}

} // namespace

// The keys fit the present colouring and swatch count only; after either changes they have to be
// made again. The frames need not be the ones held in m_values.
void CFrameColouring::KeysOf(const std::vector<PAGE_FRAME>& frames, std::vector<BYTE>* keys) const {
    // In the order of FrameColours.
    using Keys = void (*)(const std::vector<PAGE_FRAME>&, std::size_t, BYTE*);
    static constexpr Keys kKeysIn[] = {KeysIn<FrameColours::Lists>, KeysIn<FrameColours::PageSize>,
                                       KeysIn<FrameColours::Sharing>, KeysIn<FrameColours::Node>};
    static_assert(static_cast<std::size_t>(FrameColours::Node) + 1 == std::size(kKeysIn));
    keys->resize(frames.size());
    kKeysIn[static_cast<std::size_t>(m_colours)](frames, m_nodeSwatches, keys->data());
}

// Takes in new values with keys already made for them, and hands the old vectors back by swapping,
// without copying pages. The keys are trusted to come from the present colouring unless their
// number differs from the values'. The result says whether the swatch count changed, and with it
// the legend; a rebuild for mismatched sizes alone returns false.
bool CFrameColouring::Exchange(std::vector<PAGE_FRAME>& values, std::vector<BYTE>& keys) {
    m_values.swap(values);
    m_keys.swap(keys);
    // Going from two nodes to three moves "node not known" from key 2 to key 3, so keys made for
    // the old count would show those pages as node 2.
    const bool keyChanged =
        m_colours == FrameColours::Node && NodeSwatches(m_values) != m_nodeSwatches;
    if (keyChanged || m_keys.size() != m_values.size()) {
        Update();
    }
    return keyChanged;
}

void CFrameColouring::SetKnown(bool known, std::string why, PageFramesFound found) {
    m_known = known;
    m_why = std::move(why);
    m_found = std::move(found);
}

void CFrameColouring::ColourCells(DWORD first, const PageFlags* flags, DWORD count,
                                  COLORREF* colours) const {
    // Testing first before subtracting keeps the difference from wrapping. If the keys do not
    // cover the whole range asked for, all its cells get their state colours.
    const bool known = m_known && first <= m_keys.size() && count <= m_keys.size() - first;
    for (DWORD i = 0; i < count; ++i) {
        // Only committed pages take a frame colour; free or reserved ones keep their state's
        // colour even when a key exists for them.
        const bool committed =
            (flags[i] & PF_COMMITTED) != 0 && (flags[i] & (PF_FREE | PF_RESERVED)) == 0;
        colours[i] = known && committed && m_keys[first + i] < m_colourOfKey.size()
                         ? m_colourOfKey[m_keys[first + i]]
                         : CellColor(flags[i]);
    }
}

// Builds one line from whichever facts were obtained: flags and counts are used only if the frame
// was read, the read had no problem, and found.what includes them. A page not in memory returns
// early with just its residency, the huge zero page excepted.
std::string FrameWords(const PAGE_FRAME& frame, const PageFramesFound& found) {
    const bool framed = frame.FrameRead != 0 && found.problem.Cause == ACCESS_PROBLEM_NONE;
    const bool flagged = framed && (found.what & PAGE_FRAME_FLAGS) != 0;
    std::string text;
    auto add = [&text](const std::string& words) { text += (text.empty() ? "" : ", ") + words; };
    if (flagged && HugeZero(frame)) {
        add("the huge zero page");
    } else if (!InMemory(frame)) {
        return frame.Residency == PAGE_RESIDENCY_SWAPPED   ? "Not in memory: swapped out"
               : frame.Residency == PAGE_RESIDENCY_UNKNOWN ? "Not read"
                                                           : "Not in memory";
    }
    if (flagged) {
        const PageList list = PageListOf(frame);
        if (list == PageList::Active) {
            add("active");
        } else if (list == PageList::Inactive) {
            add("inactive");
        } else if (list == PageList::Unevictable) {
            add("unevictable");
        } else if (!HugeZero(frame)) {
            add(Has(frame, KPF_ZERO_PAGE) ? "the zero page" : "on no list");
        }
        // The words appear in this order, and several can apply to one page.
        static constexpr std::pair<KERNEL_PAGE_FLAG, const char*> kWords[] = {
            {KPF_MLOCKED, "locked"},    {KPF_REFERENCED, "referenced"},
            {KPF_DIRTY, "dirty"},       {KPF_SWAPCACHE, "in the swap cache"},
            {KPF_KSM, "merged by KSM"}, {KPF_HUGE, "a hugetlb page"},
        };
        for (const auto& [flag, words] : kWords) {
            if (Has(frame, flag)) {
                add(words);
            }
        }
        // Anonymous is tested before swap-backed because anonymous pages normally carry both
        // flags; swap-backed alone means shared memory, and neither means a file's page.
        if (!HugeZero(frame) && !Has(frame, KPF_ZERO_PAGE)) {
            add(Has(frame, KPF_ANON)         ? "anonymous"
                : Has(frame, KPF_SWAPBACKED) ? "shared memory"
                                             : "a file's page");
        }
        if (Has(frame, KPF_THP) && !HugeZero(frame)) {
            add("part of a transparent huge page");
        }
    }
    if (framed && (found.what & PAGE_FRAME_COUNTS) != 0 && !HugeZero(frame) &&
        !Has(frame, KPF_ZERO_PAGE)) {
        add(frame.MapCount == 1   ? std::string("mapped once")
            : frame.MapCount == 2 ? std::string("mapped twice")
                                  : "mapped " + std::to_string(frame.MapCount) + " times");
    }
    // Does not depend on the flags, so the node can be named even where they were not read.
    if (found.nodes && frame.Node >= 0) {
        add("node " + std::to_string(frame.Node));
    }
    // A full line reads "In memory: active, dirty, anonymous, mapped once, node 0"; with no facts
    // gathered, only the head remains.
    const std::string head = HugeZero(frame) ? "No memory of its own" : "In memory";
    return text.empty() ? head : head + ": " + text;
}
