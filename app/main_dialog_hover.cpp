// The hover read-out: what the page under a resting pointer is, from the words and the
// regions of the scan on show, with no read of the process.
#include "app/main_dialog.h"

#include <cstdio>
#include <string>

#include "app/address_text.h"
#include "app/refusal_text.h"
#include "inventory/name_text.h"
#include "platform/ui/mouse_tracking.h"
#include "platform/ui/tool_tip.h"

namespace {

// The pointer rests this long before the read-out shows.
constexpr UINT kHoverDelayMs = 400;

// The first bit found decides, in the order free, reserved, committed. A word with none of them,
// such as 0, reads as not visible.
std::string State(PageFlags flags) {
    if (flags & PF_FREE)
        return "Free";
    if (flags & PF_RESERVED)
        return "Reserved";
    if (flags & PF_COMMITTED)
        return "Committed";
    return "Not visible to the process";
}

// Empty when none of the three bits is set; callers test for that before they put a comma in
// front.
std::string Type(PageFlags flags) {
    if (flags & PF_IMAGE)
        return "image";
    if (flags & PF_MAPPED)
        return "mapped";
    if (flags & PF_PRIVATE)
        return "private";
    return "";
}

// Joins the words of the bits that are set: the read and write bits together give "read, write".
// With no bit set it gives "no access", so callers can add it without a test.
std::string Access(PageFlags flags) {
    std::string access;
    const auto add = [&](PageFlags bit, const char* word) {
        if (flags & bit)
            access += (access.empty() ? "" : ", ") + std::string(word);
    };
    add(PF_CAN_READ, "read");
    add(PF_CAN_WRITE, "write");
    add(PF_CAN_EXECUTE, "execute");
    add(PF_COPY_ON_WRITE, "copy on write");
    return access.empty() ? "no access" : access;
}

// A line more of the read-out.
void AddLine(std::string& text, const std::string& line) {
    text += '\n';
    text += line;
}

} // namespace

std::string CMainDialog::ResidencyText(DWORD address) const {
    const CResidencyColouring& residency = m_document.Residency();
    if (!residency.Known())
        return "Residency unknown: " + residency.Why();
    // The residencies are held by page, so the offset is divided down: with pages of 4096 bytes,
    // 0x3000 is page 3. A page size of 0 falls back to index 0 instead of dividing by zero.
    const DWORD pageSize = m_processTable.GetPageSize();
    const ResidencyLegendEntry& entry =
        ResidencyLegendOf(residency.At(pageSize != 0 ? address / pageSize : 0));
    // The colour's name makes the read-out the map's legend too.
    return std::string("Residency: ") + entry.words + " (" + entry.colourName + ")";
}

std::string CMainDialog::FrameText(std::size_t index) const {
    const CFrameColouring& frames = m_document.Frames();
    const char* name = FrameColoursName(frames.Colours());
    if (!frames.Known())
        return std::string(name) + " unknown: " + frames.Why();
    // A problem met while reading the frames leaves the other colourings unknown, but colouring by
    // Node goes on to its values.
    if (frames.Found().problem.Cause != ACCESS_PROBLEM_NONE &&
        frames.Colours() != FrameColours::Node)
        return std::string(name) + " unknown: " + RefusalExplanation(frames.Found().problem);
    // The index picks the frame and its key, and the key in turn picks the legend entry. Each step
    // is checked against its own vector's size, so an index or key past the end gives "unknown"
    // and no read out of bounds.
    const PAGE_FRAME* frame = index < frames.Values().size() ? &frames.Values()[index] : nullptr;
    if (frame == nullptr || index >= frames.Keys().size() ||
        frames.Keys()[index] >= frames.Legend().size())
        return std::string(name) + " unknown";
    // The colour's name makes the read-out the map's legend too.
    const FrameLegendEntry& entry = frames.Legend()[frames.Keys()[index]];
    return std::string(name) + ": " + entry.words + " (" + entry.colourName + ")\n" +
           FrameWords(*frame, frames.Found());
}

std::string CMainDialog::DescribePage(DWORD address) const {
    const DWORD pageSize = m_processTable.GetPageSize();
    // Rounded down to the page's first byte: with pages of 4096 bytes, 0x3A10 less 0xA10 is
    // 0x3000. Every later lookup uses this rounded offset.
    const DWORD page = pageSize != 0 ? address - address % pageSize : address;
    char where[32];
    FormatAddress(where, sizeof where, page);

    const PageFlags flags = m_document.PageWord(page);
    std::string text;
    // Room for every line, mostly, taken once.
    text.reserve(256);
    text = where;
    // A map left gray by a refused scan says why, and what would help.
    const AddressScan& scan = m_addressMap.GetScan();
    const PROCESS_ACCESS_PROBLEM& refused = scan.problem;
    // The refusal is told only for a page with no word at all; a page whose word was read is
    // described as usual even when the scan met a problem.
    if (flags == 0 && refused.Cause != ACCESS_PROBLEM_NONE) {
        text += "\nNot visible: " + RefusalReason(refused);
        const std::string remedy = RefusalRemedy(refused);
        if (!remedy.empty())
            AddLine(text, remedy);
        return text;
    }
    AddLine(text, State(flags));
    // A committed page gets its type and its access; a reserved one gets its type at most.
    if (flags & PF_COMMITTED) {
        const std::string type = Type(flags);
        if (!type.empty())
            text += ", " + type;
        text += ", " + Access(flags);
    } else if ((flags & PF_RESERVED) && !Type(flags).empty()) {
        text += ", " + Type(flags);
    }
    // At most one colouring line is added. Comparing comes first and applies to pages in any
    // state, while residency and frames are told of committed pages only.
    if (m_document.IsComparing())
        AddLine(text, ChangeText(page));
    else if (m_document.ColoursByResidency() && (flags & PF_COMMITTED))
        AddLine(text, ResidencyText(page));
    else if (m_document.FrameColouring() && (flags & PF_COMMITTED) && pageSize != 0)
        AddLine(text, FrameText(page / pageSize));
    const Region* region = scan.RegionAt(page);
    if (region != nullptr && !region->name.empty()) {
        text += '\n';
        AppendPrintableName(text, region->name);
    }
    // What the page is in its file, from the mapping found above.
    const std::string& inFile = m_document.WhereText(
        scan.window + page, region != nullptr ? std::string_view(region->name) : "");
    if (!inFile.empty())
        AddLine(text, inFile);
    return text;
}

std::string CMainDialog::WhereText(DWORD address) const {
    const DWORD pageSize = m_processTable.GetPageSize();
    const DWORD page = pageSize != 0 ? address - address % pageSize : address;
    return m_document.WhereText(m_addressMap.GetScan().window + page);
}

LRESULT CMainDialog::OnSymbolsLoaded(WPARAM, LPARAM) {
    m_document.SymbolsLoaded();
    return 0;
}

// The counterpart of DescribePage for Whole Process, where a cell may stand for one page, several
// pages or a folded gap. Without a layout the text is empty.
std::string CMainDialog::DescribeCell(std::uint32_t cell) const {
    const WholeLayout* layout = m_addressMap.GetLayout();
    if (layout == nullptr)
        return std::string();
    const CellContent content = layout->Describe(cell);
    // A fold has no region or state to tell, so its span ends the text. gapEnd less first is the
    // length, which makes gapEnd the first address past the gap.
    if (content.gap)
        return SpanText(content.gapEnd - content.first) +
               " not mapped: " + FullAddressText(content.first) + " to " +
               FullAddressText(content.gapEnd);
    std::string text = FullAddressText(content.first);
    const std::vector<Region>& regions = layout->Regions().regions;
    const Region* region =
        content.region >= 0 ? &regions[static_cast<std::size_t>(content.region)] : nullptr;
    if (layout->Shift() > 0) {
        // A cell of several pages: where it begins, and what its pages are.
        char counts[160];
        // The shift is the power of two of pages in a cell: a shift of 3 gives 1u << 3, or 8
        // pages. The casts match %llu, since a variadic call converts nothing to fit its format.
        std::snprintf(counts, sizeof counts,
                      "\n%u pages from here: %llu committed, %llu reserved, %llu gaps folded",
                      1u << layout->Shift(), static_cast<unsigned long long>(content.committed),
                      static_cast<unsigned long long>(content.reserved),
                      static_cast<unsigned long long>(content.gaps));
        text += counts;
    } else if (region != nullptr) {
        AddLine(text, State(region->flags));
        if (region->flags & PF_COMMITTED) {
            const std::string type = Type(region->flags);
            if (!type.empty())
                text += ", " + type;
            text += ", " + Access(region->flags);
        }
        // The residency is looked up by cell number here, so ResidencyText, which divides an
        // offset by the page size, cannot serve.
        if (m_document.ColoursByResidency() && (region->flags & PF_COMMITTED)) {
            const CResidencyColouring& residency = m_document.Residency();
            AddLine(text, residency.Known()
                              ? std::string("Residency: ") +
                                    ResidencyLegendOf(residency.At(cell)).words + " (" +
                                    ResidencyLegendOf(residency.At(cell)).colourName + ")"
                              : "Residency unknown: " + residency.Why());
        }
        if (m_document.FrameColouring() && (region->flags & PF_COMMITTED))
            AddLine(text, FrameText(cell));
    }
    // Cells of several pages get these lines too; they then speak only of the one region that the
    // layout names for the cell.
    if (region != nullptr && !region->name.empty())
        AddLine(text, PrintableName(region->name));
    // What the cell's first byte is in its file.
    if (region != nullptr) {
        const std::string& inFile = m_document.WhereText(content.first, region->name);
        if (!inFile.empty())
            AddLine(text, inFile);
    }
    return text;
}

bool CMainDialog::HoverText(CPoint point, CPoint* screen, std::string* text) {
    // PointOnMap comes before the hit tests because they take the screen point it fills in. A
    // negative row means no listed process, so a picture kept after its process has gone gives no
    // read-out.
    if (Shown().process < 0 || !PointOnMap(point, screen))
        return false;
    if (m_addressMap.GetLayout() != nullptr) {
        std::uint32_t cell = 0;
        if (!m_addressMap.HitTestCell(screen->x, screen->y, &cell))
            return false;
        *text = DescribeCell(cell);
        return true;
    }
    DWORD address = 0;
    if (!m_addressMap.HitTest(screen->x, screen->y, &address))
        return false;
    *text = DescribePage(address);
    return true;
}

void CMainDialog::TrackHover(UINT flags, CPoint point) {
    CPoint screen;
    std::string text;
    // A held button means a drag or a click, so the read-out gives way. HoverText is then not
    // called, and screen and text stay unset; they are used only when onPage is true.
    const bool onPage =
        (flags & (MK_LBUTTON | MK_RBUTTON)) == 0 && HoverText(point, &screen, &text);
    if (!onPage) {
        HideHover();
        return;
    }
    // Kept for ShowHoverReadOut, which works out the text afresh from this point when the delay
    // ends.
    m_hoverPoint = point;
    // Moves onto a control or out of the window never reach the dialog: it is told then.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    // A request for the leave message is used up once that message is sent, so each move over a
    // page asks again.
    TrackMouseEvent(&track);
    if (m_hoverShown) {
        // Once shown, the read-out follows the pointer from page to page.
        ShowToolTipText(m_hWnd, POINT{screen.x + 16, screen.y + 16}, text.c_str());
        return;
    }
    // Setting a timer that is already running restarts it, so the delay counts from the last move
    // and a moving pointer shows nothing.
    SetTimer(kHoverTimer, kHoverDelayMs);
}

// The timer is stopped even when nothing is shown yet, or a read-out still waiting would appear
// after the pointer had left.
void CMainDialog::HideHover() {
    KillTimer(kHoverTimer);
    if (m_hoverShown)
        HideToolTipText();
    m_hoverShown = false;
}

void CMainDialog::OnMouseLeave() {
    HideHover();
}

void CMainDialog::ShowHoverReadOut() {
    // A timer repeats until it is killed, and this one is wanted once for each rest of the
    // pointer.
    KillTimer(kHoverTimer);
    CPoint screen;
    std::string text;
    if (!HoverText(m_hoverPoint, &screen, &text))
        return;
    ShowToolTipText(m_hWnd, POINT{screen.x + 16, screen.y + 16}, text.c_str());
    // From here TrackHover updates the text at once without the delay, and HideHover knows there
    // is something to hide.
    m_hoverShown = true;
}
