// The strip control: a process's whole address space in one row, each mapping coloured by
// its kind, gaps shortened and labelled with their size, the 4 GB window on show outlined,
// and a key of the kinds' colours beneath. Like the map, it only paints: clicks reach its
// dialog, which asks AddressAt what lies under them.
#pragma once

#include "inventory/region_list.h"
#include "map/strip_layout.h"
#include "platform/gdi/dc.h"
#include "platform/ui/static_control.h"

// The colour of a kind in the strip (and its key): each stays apart from the others, from
// the gaps' band and from the outline of the window on show, so that a small mapping beside
// either still shows.
COLORREF KindColour(RegionKind kind);
// The band of a shortened gap, and the outline of the window on show (yellow).
constexpr COLORREF kStripGap = 0x00004000;
constexpr COLORREF kStripOutline = 0x0000FFFF;

class CRegionStrip : public CStatic {
public:
    // What to draw: the regions (kept by the caller, alive while shown) and the base of the
    // window on show, or (whole) that the whole space is on show. Repaints.
    void SetRegions(const RegionList* list, ULONGLONG windowBase, bool whole = false);
    void SetWindowBase(ULONGLONG windowBase, bool whole = false);

    // The mapped address drawn at a client point of the strip, or nothing (a gap, the key).
    std::optional<ULONGLONG> AddressAt(POINT client);

    // Paints the strip into dc, an area of width x height.
    void Draw(CDC* dc, LONG width, LONG height);

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    // The height of the row of mappings; the key lies below it.
    static LONG BarHeight(LONG height);

    const RegionList* m_list = nullptr;
    ULONGLONG m_windowBase = 0;
    bool m_whole = false;
    StripLayout m_layout;
    LONG m_layoutWidth = -1;
};
