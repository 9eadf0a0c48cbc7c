// Moving over the map: buttons, wheel, Shift-drag, the resetting double click,
// and the left click that selects a page.
#include "app/main_dialog.h"

namespace {

// The factors of the view arithmetic are single-precision constants; the
// arithmetic itself runs in double precision on the stored floats.
constexpr float kHalf = 0.5f;
constexpr float kPanStep = 0.1f;
constexpr float kWheelScale = 0.01f;

} // namespace

void CMainDialog::OnZoomIn() {
    const float zoom = m_addressMap.GetZoom();
    m_addressMap.SetZoom(static_cast<float>(static_cast<double>(zoom) * kHalf));
}

void CMainDialog::OnZoomOut() {
    const float zoom = m_addressMap.GetZoom();
    m_addressMap.SetZoom(static_cast<float>(static_cast<double>(zoom) + zoom));
}

void CMainDialog::Pan(int across, int down) {
    // The step shrinks with the zoom, so a press moves the same share of what is on show.
    float cx = 0;
    float cy = 0;
    m_addressMap.GetCenter(&cx, &cy);
    const double step = static_cast<double>(m_addressMap.GetZoom()) * kPanStep;
    m_addressMap.SetCenter(across != 0 ? static_cast<float>(cx + across * step) : cx,
                           down != 0 ? static_cast<float>(cy + down * step) : cy);
}

void CMainDialog::OnPanRight() {
    Pan(1, 0);
}

void CMainDialog::OnPanLeft() {
    Pan(-1, 0);
}

void CMainDialog::OnPanDown() {
    Pan(0, 1);
}

void CMainDialog::OnPanUp() {
    Pan(0, -1);
}

BOOL CMainDialog::OnMouseWheel(UINT /*nFlags*/, short zDelta, CPoint /*pt*/) {
    // A delta of 0 names no turn at all; dividing by it would give an infinite zoom.
    if (zDelta != 0) {
        const double zoom = m_addressMap.GetZoom();
        const double factor = static_cast<double>(zDelta < 0 ? -zDelta : zDelta) * kWheelScale;
        m_addressMap.SetZoom(static_cast<float>(zDelta < 0 ? zoom * factor : zoom / factor));
    }
    return static_cast<BOOL>(Default());
}

bool CMainDialog::PointOnMap(CPoint point, CPoint* screen) {
    CRect map;
    m_addressMap.GetClientRect(&map);
    m_addressMap.ClientToScreen(&map);
    *screen = point;
    ClientToScreen(screen);
    return PtInRect(&map, *screen) != FALSE;
}

void CMainDialog::OnLButtonDown(UINT nFlags, CPoint point) {
    if (nFlags & MK_SHIFT) {
        m_dragPoint = point;
    } else {
        CPoint screen;
        if (PointOnMap(point, &screen)) {
            DWORD address = 0;
            std::uint32_t cell = 0;
            if (m_addressMap.GetLayout() != nullptr) {
                if (m_addressMap.HitTestCell(screen.x, screen.y, &cell))
                    m_document.ShowCell(cell);
            } else if (m_addressMap.HitTest(screen.x, screen.y, &address)) {
                ShowPageContents(address);
            }
        }
    }
    Default();
}

void CMainDialog::OnMouseMove(UINT nFlags, CPoint point) {
    TrackHover(nFlags, point);
    if ((nFlags & MK_LBUTTON) && (nFlags & MK_SHIFT)) {
        CRect map;
        m_addressMap.GetClientRect(&map);
        const double width = map.Width();
        const double height = map.Height();
        const double dx = point.x - m_dragPoint.x;
        const double dy = point.y - m_dragPoint.y;
        float cx = 0;
        float cy = 0;
        m_addressMap.GetCenter(&cx, &cy);
        const double zoom = m_addressMap.GetZoom();
        m_addressMap.SetCenter(static_cast<float>(cx - dx / width * zoom),
                               static_cast<float>(cy - dy / height * zoom));
        m_dragPoint = point;
    }
    Default();
}

void CMainDialog::OnLButtonDblClk(UINT /*nFlags*/, CPoint point) {
    CPoint screen;
    if (PointOnMap(point, &screen)) {
        m_addressMap.SetZoom(1.0f);
        m_addressMap.SetCenter(0.5f, 0.5f);
    }
    Default();
}
