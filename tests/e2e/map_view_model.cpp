/*
 * Predicts by arithmetic alone where a page appears after a series of button presses. The state is
 * a centre, given as a fraction of the image, and a zoom, the fraction of the adjusted image that
 * is shown. Press changes them, ImageToClient projects image pixels through them, and PlanTowards
 * tries presses on a copy. The screen is never consulted, so each real press has to be applied
 * here once and in the same order.
 */
#include "tests/e2e/map_view_model.h"

#include <cmath>

namespace {

// The grid of the lowest 4 GB in 4096-byte pages, with 5-pixel cells and 1-pixel lines.
constexpr int kColumns = 1024;
constexpr int kRows = 1024;
constexpr int kPitch = 6;
constexpr double kImageSide = kPitch * kColumns + 1; // 6145, both ways
constexpr std::uint32_t kPageSize = 4096;

// The middle of the page's cell, in image pixels.
void CellMiddle(std::uint32_t address, double* x, double* y) {
    const std::uint32_t page = address / kPageSize;
    const int column = static_cast<int>(page % kColumns);
    // Rows count from the bottom while image y grows downwards. Address 0x00401000 is page 1025,
    // so column 1 and row 1, with its middle at x = 9.5 and y = 6 * 1022 + 3.5 = 6135.5. The 3.5
    // is the 1-pixel line plus half of the 5-pixel cell.
    const int row = static_cast<int>(page / kColumns);
    *x = kPitch * column + 3.5;
    *y = kPitch * (kRows - 1 - row) + 3.5;
}

} // namespace

const char* NavButtonName(NavButton button) {
    switch (button) {
    case NavButton::ZoomIn:
        return "Zoom In";
    case NavButton::ZoomOut:
        return "Zoom Out";
    case NavButton::PanRight:
        return "->";
    case NavButton::PanLeft:
        return "<-";
    case NavButton::PanDown:
        return "V";
    case NavButton::PanUp:
        return "^";
    }
    return "?";
}

void MapViewModel::Press(NavButton button) {
    // A pan moves by a tenth of the visible extent, 0.05 at zoom 0.5. The float constant widened
    // to double and the narrowing at each store affect the last digits, so plain double arithmetic
    // could drift from these results. Neither centre nor zoom is limited.
    const double step = static_cast<double>(m_zoom) * static_cast<double>(0.1f);
    switch (button) {
    case NavButton::ZoomIn:
        m_zoom = static_cast<float>(static_cast<double>(m_zoom) * static_cast<double>(0.5f));
        break;
    case NavButton::ZoomOut:
        m_zoom = m_zoom + m_zoom;
        break;
    case NavButton::PanRight:
        m_centerX = static_cast<float>(m_centerX + step);
        break;
    case NavButton::PanLeft:
        m_centerX = static_cast<float>(m_centerX - step);
        break;
    case NavButton::PanDown:
        m_centerY = static_cast<float>(m_centerY + step);
        break;
    case NavButton::PanUp:
        m_centerY = static_cast<float>(m_centerY - step);
        break;
    }
}

void MapViewModel::AdjustedImage(double* width, double* height) const {
    *width = kImageSide;
    *height = kImageSide;
    const float ratioX = static_cast<float>(kImageSide) / static_cast<float>(m_client.width());
    const float ratioY = static_cast<float>(kImageSide) / static_cast<float>(m_client.height());
    // The axis with fewer image pixels per client pixel is extended until both scales agree. A
    // client of 800 x 400 has ratios of about 7.68 and 15.36, so the width doubles to 12290.
    // Nearly equal ratios leave the image square.
    if (std::fabs(ratioX - ratioY) > 0.0001f) {
        if (ratioX > ratioY)
            *height = std::trunc(*height * ratioX / ratioY);
        else
            *width = std::trunc(*width * ratioY / ratioX);
    }
}

QPoint MapViewModel::ImageToClient(double x, double y) const {
    double width = 0, height = 0;
    AdjustedImage(&width, &height);
    const double clientWidth = m_client.width();
    const double clientHeight = m_client.height();
    // Only the vertical distance is narrowed to float before scaling, so the two axes can round
    // differently.
    const float dy = static_cast<float>(y - kImageSide * m_centerY);
    const double cx =
        clientWidth * (x - kImageSide * m_centerX) / (width * m_zoom) + clientWidth * 0.5;
    const double cy = clientHeight * dy / (height * m_zoom) + clientHeight * 0.5;
    return QPoint(static_cast<int>(cx), static_cast<int>(cy));
}

QPoint MapViewModel::PageCentre(std::uint32_t address) const {
    double x = 0, y = 0;
    CellMiddle(address, &x, &y);
    return ImageToClient(x, y);
}

// The width alone is enough, since the aspect adjustment makes both scales equal. A client 800
// pixels square gives about 0.78 pixels at zoom 1 and 12.5 at zoom 1/16.
double MapViewModel::CellPitch() const {
    double width = 0, height = 0;
    AdjustedImage(&width, &height);
    return kPitch * m_client.width() / (width * m_zoom);
}

bool MapViewModel::Shows(std::uint32_t address) const {
    const QPoint centre = PageCentre(address);
    // Rounded up, so a cell that just touches the edge counts as not shown.
    const int half = static_cast<int>(std::ceil(CellPitch() / 2));
    return centre.x() - half >= 0 && centre.y() - half >= 0 &&
           centre.x() + half < m_client.width() && centre.y() + half < m_client.height();
}

std::vector<NavButton> MapViewModel::PlanTowards(std::uint32_t address, float zoom) const {
    double x = 0, y = 0;
    CellMiddle(address, &x, &y);
    const double targetX = x / kImageSide;
    const double targetY = y / kImageSide;

    MapViewModel view = *this;
    std::vector<NavButton> presses;
    auto press = [&](NavButton button) {
        view.Press(button);
        presses.push_back(button);
    };
    // For a target of 0.23 from 0.5, zoom 1 takes three pans to 0.2, zoom 0.5 one back to 0.25,
    // and zoom 0.25 one to 0.225.
    for (;;) {
        // Each level leaves the centre within half a step, which the next level's single
        // press can halve again.
        const double half = view.m_zoom * 0.1 / 2;
        while (view.m_centerX - targetX > half)
            press(NavButton::PanLeft);
        while (targetX - view.m_centerX > half)
            press(NavButton::PanRight);
        while (view.m_centerY - targetY > half)
            press(NavButton::PanUp);
        while (targetY - view.m_centerY > half)
            press(NavButton::PanDown);
        // Tested after the pans, so the last level is centred too. A view already finer than
        // `zoom` is only panned, never zoomed out.
        if (view.m_zoom <= zoom)
            break;
        press(NavButton::ZoomIn);
    }
    return presses;
}
