// Where the main dialog's controls lie on screen. The map is found in a screenshot (every pixel
// of its client area is one of the map's own colours); the other controls follow from the
// dialog template's positions, scaled by the dialog units that the map's size gives.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <optional>

// A rectangle of the dialog template, in dialog units.
struct TemplateRect {
    int x, y, width, height;
};

namespace main_dialog {
inline constexpr TemplateRect kMap = {5, 5, 385, 262};
inline constexpr TemplateRect kContentsList = {15, 395, 569, 100};
inline constexpr TemplateRect kProcessTree = {15, 280, 569, 100};
inline constexpr TemplateRect kZoomIn = {448, 48, 48, 40};
inline constexpr TemplateRect kZoomOut = {496, 48, 48, 40};
inline constexpr TemplateRect kPanRight = {544, 48, 48, 40};
inline constexpr TemplateRect kPanLeft = {401, 48, 46, 40};
inline constexpr TemplateRect kPanDown = {472, 88, 46, 38};
inline constexpr TemplateRect kPanUp = {471, 8, 48, 40};
// The twelve page indicators, Can Read (bit 0x001) to Private (bit 0x800), one per bit.
inline constexpr TemplateRect kIndicators[12] = {
    {424, 149, 59, 13}, {424, 164, 59, 13}, {424, 179, 59, 13}, {424, 194, 59, 13},
    {424, 229, 59, 13}, {424, 244, 59, 13}, {508, 178, 59, 13}, {508, 163, 59, 13},
    {508, 149, 59, 13}, {508, 229, 59, 13}, {508, 214, 59, 13}, {508, 244, 59, 13}};
// The list's first two columns, "Address" and "Hex Bytes", in pixels.
inline constexpr int kAddressAndHexWidth = 100 + 400;
} // namespace main_dialog

// True for the colours the map paints: black around the picture, the gray of lines and
// unknown pages, red, blue and green cells and the yellow selection frame.
bool IsMapColour(QRgb pixel);

class MainWindowLayout {
public:
    // Looks for the map inside `window` (screen coordinates) of the screenshot.
    static std::optional<MainWindowLayout> Locate(const QImage& shot, QRect window);

    // The map's client area in screen coordinates.
    QRect Map() const { return m_map; }
    // A template rectangle in screen coordinates.
    QRect Control(const TemplateRect& rect) const;
    QPoint Centre(const TemplateRect& rect) const { return Control(rect).center(); }

private:
    QRect m_map;
    double m_unitX = 0; // pixels per dialog unit
    double m_unitY = 0;
    QPointF m_origin; // of the dialog's client area, screen coordinates
};
