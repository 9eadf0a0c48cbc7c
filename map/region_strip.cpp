/*
 * Draws a process's regions as a strip and finds the address under a point of it. Draw and
 * AddressAt share one cached layout, made by whichever first needs it at a given width, so a click
 * is read against the same places that were painted. SetRegions discards that layout, while
 * SetWindowBase keeps it, as only the outline depends on the window. The region list is borrowed,
 * and with none set the strip is plain background and no point has an address.
 */
#include "map/region_strip.h"

#include "inventory/address_windows.h"

#include "platform/ui/buffered_paint.h"
#include "platform/ui/draw_text.h"

#include <algorithm>

namespace {

constexpr COLORREF kBackground = 0x00202020;
constexpr COLORREF kLabel = 0x00FFFFFF;
constexpr LONG kKeyHeight = 18;

void Fill(CDC* dc, LONG left, LONG top, LONG right, LONG bottom, COLORREF colour) {
    CBrush brush;
    brush.CreateSolidBrush(colour);
    const RECT rect{left, top, right, bottom};
    dc->FillRect(&rect, &brush);
}

// The width a text needs in the dialogs' font.
LONG TextWidth(HDC dc, const std::string& text) {
    RECT rect{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and sizes the rectangle to the text; as its left is 0, its right
    // is the width.
    DrawTextA(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_SINGLELINE);
    return rect.right;
}

} // namespace

// The bytes run blue, green, red from the high end, so 0x000000E0 is red. A value that is none of
// the kinds gets the background's colour.
COLORREF KindColour(RegionKind kind) {
    switch (kind) {
    case RegionKind::Image:
        return 0x000000E0; // red
    case RegionKind::MappedFile:
        return 0x000090FF; // orange
    case RegionKind::Shared:
        return 0x00C040C0; // magenta
    case RegionKind::Heap:
        return 0x0060D030; // green
    case RegionKind::Stack:
        return 0x00FFC000; // sky blue
    case RegionKind::Private:
        return 0x00A0A0A0; // light gray
    case RegionKind::Reserved:
        return 0x00FF0000; // blue, as reserved pages in the map
    }
    return kBackground;
}

BEGIN_MESSAGE_MAP(CRegionStrip, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CRegionStrip::SetRegions(const RegionList* list, ULONGLONG windowBase, bool whole) {
    m_list = list;
    m_windowBase = windowBase;
    m_whole = whole;
    // No real width is -1, so the next use lays out the new list even when the strip's size has
    // not changed.
    m_layoutWidth = -1;
    if (m_hWnd != nullptr) {
        Invalidate();
    }
}

void CRegionStrip::SetWindowBase(ULONGLONG windowBase, bool whole) {
    m_windowBase = windowBase;
    m_whole = whole;
    if (m_hWnd != nullptr) {
        Invalidate();
    }
}

LONG CRegionStrip::BarHeight(LONG height) {
    // The key gets its 18 pixels unless that would leave the bar less than half: a height of 60
    // gives a bar of 42, a height of 30 one of 15.
    return std::max<LONG>(height - kKeyHeight, height / 2);
}

std::optional<ULONGLONG> CRegionStrip::AddressAt(POINT client) {
    CRect area;
    GetClientRect(&area);
    if (m_list == nullptr || client.y < 0 || client.y >= BarHeight(area.Height())) {
        return std::nullopt;
    }
    if (m_layoutWidth != area.Width()) {
        m_layout = LayOutStrip(*m_list, area.Width());
        m_layoutWidth = area.Width();
    }
    return m_layout.AddressAt(client.x);
}

void CRegionStrip::Draw(CDC* dc, LONG width, LONG height) {
    Fill(dc, 0, 0, width, height, kBackground);
    if (m_list == nullptr) {
        return;
    }
    if (m_layoutWidth != width) {
        m_layout = LayOutStrip(*m_list, width);
        m_layoutWidth = width;
    }
    const LONG bar = BarHeight(height);
    const HDC hdc = dc->GetSafeHdc();
    SetTextColor(hdc, kLabel);
    for (const StripPiece& piece : m_layout.pieces) {
        if (!piece.gap) {
            continue;
        }
        Fill(dc, piece.left, 0, piece.right, bar, kStripGap);
        const std::string words = SizeInWords(piece.end - piece.start);
        // A gap too narrow for its label plus 4 pixels keeps its band but goes without words: a
        // label 40 wide needs a gap of 44.
        if (TextWidth(hdc, words) + 4 <= piece.right - piece.left) {
            RECT label{piece.left, 0, piece.right, bar};
            DrawTextA(hdc, words.c_str(), -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    // Every mapping at least one pixel wide, so that a small one between large ones shows.
    for (const Region& region : m_list->regions) {
        // Stopping here, and not just skipping the region, relies on the list being in ascending
        // address order.
        if (!m_layout.pieces.empty() && region.end > m_layout.pieces.back().end) {
            break;
        }
        const LONG left = m_layout.XOf(region.start);
        const LONG right = std::max(left + 1, m_layout.XOf(region.end));
        Fill(dc, left, 0, right, bar, KindColour(region.kind));
    }
    // The window on show (or, in Whole Process, the whole space), outlined two pixels wide.
    const LONG left = m_whole ? 0 : m_layout.XOf(m_windowBase);
    const LONG right =
        m_whole ? width : std::max(left + 4, m_layout.XOf(m_windowBase + kAddressWindowSize));
    CBrush outline;
    outline.CreateSolidBrush(kStripOutline);
    for (LONG inset = 0; inset < 2; ++inset) {
        const RECT frame{left + inset, inset, right - inset, bar - inset};
        dc->FrameRect(&frame, &outline);
    }
    // The key: a swatch and the name of each kind.
    LONG x = 2;
    for (int k = 0; k < kRegionKindCount; ++k) {
        const auto kind = static_cast<RegionKind>(k);
        Fill(dc, x, bar + 5, x + 10, bar + 15, KindColour(kind));
        // Ten pixels of swatch and four of space; after the name another 12 part it from the next
        // swatch.
        x += 14;
        RECT label{x, bar + 1, width, height};
        DrawTextA(hdc, RegionKindName(kind), -1, &label, DT_LEFT | DT_SINGLELINE);
        x += TextWidth(hdc, RegionKindName(kind)) + 12;
    }
}

void CRegionStrip::OnPaint() {
    PaintBuffered(this,
                  [this](CDC* picture, LONG width, LONG height) { Draw(picture, width, height); });
}
