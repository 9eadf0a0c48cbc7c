// The view that the program's navigation buttons give, worked out on this side from the map's
// known geometry (a 1024 x 1024 grid of 6-pixel cells, address 0 at the lower left), so that a
// test knows where a page lies on screen and which presses bring it into view.
#pragma once

#include <QPoint>
#include <QSize>
#include <cstdint>
#include <vector>

enum class NavButton { ZoomIn, ZoomOut, PanRight, PanLeft, PanDown, PanUp };

const char* NavButtonName(NavButton button);

class MapViewModel {
public:
    // The map's client area size; the view starts as the program's does.
    explicit MapViewModel(QSize client) : m_client(client) {}

    // What one press of the button does to the view, in the program's own arithmetic.
    void Press(NavButton button);

    float Zoom() const { return m_zoom; }

    // The centre of the page's cell in client coordinates of the map.
    QPoint PageCentre(std::uint32_t address) const;
    // The cell's size on screen, in pixels.
    double CellPitch() const;
    // True when the page's whole cell lies in the client area.
    bool Shows(std::uint32_t address) const;

    // Presses that bring the page to about the middle of the map at `zoom` (a power of two
    // not above 1): pans at each zoom level, finest last.
    std::vector<NavButton> PlanTowards(std::uint32_t address, float zoom) const;

private:
    // The image extent after the program's aspect adjustment.
    void AdjustedImage(double* width, double* height) const;
    QPoint ImageToClient(double x, double y) const;

    QSize m_client;
    float m_zoom = 1.0f;
    float m_centerX = 0.5f;
    float m_centerY = 0.5f;
};
