/*
 * Finds the map in a screenshot by its colours and derives the scale and origin of the whole
 * dialog from that one rectangle. Locate does the measuring, and Control then converts template
 * rectangles with the stored numbers, without looking at the picture again. An error in the map's
 * edges therefore shifts every control.
 */
#include "tests/e2e/main_window_layout.h"

#include <QHash>
#include <QPair>
#include <cmath>

bool IsMapColour(QRgb pixel) {
    switch (pixel & 0xFFFFFFu) {
    case 0x000000: // background outside the picture
    case 0x404040: // lines between cells, unknown pages
    case 0xFF0000: // committed
    case 0x0000FF: // reserved
    case 0x00FF00: // free
    case 0xFFFF00: // selection frame
        return true;
    default:
        return false;
    }
}

namespace {

// The sunken edge around the map's client area, in pixels on each side.
constexpr int kMapFrame = 1;

struct Run {
    int start = 0;
    int length = 0;
};

// Scans from left up to but not including right. The first of equally long runs wins, and a row
// without map colours gives length 0.
Run LongestMapRun(const QImage& shot, int y, int left, int right) {
    Run best, current;
    for (int x = left; x < right; ++x) {
        if (IsMapColour(shot.pixel(x, y))) {
            if (current.length == 0)
                current.start = x;
            ++current.length;
            // Updated while the run grows, so a run that touches the right end needs no handling
            // after the loop.
            if (current.length > best.length)
                best = current;
        } else {
            current.length = 0;
        }
    }
    return best;
}

} // namespace

std::optional<MainWindowLayout> MainWindowLayout::Locate(const QImage& shot, QRect window) {
    window &= shot.rect();
    if (window.isEmpty())
        return std::nullopt;

    // The map is the tallest block of rows that share one long run of map colours.
    const int minimum = window.width() * 35 / 100;
    QRect best;
    QRect block;
    // The extra round below the window has an empty run, which closes a block that reaches the
    // last row.
    for (int y = window.top(); y <= window.bottom() + 1; ++y) {
        Run run;
        if (y <= window.bottom())
            run = LongestMapRun(shot, y, window.left(), window.right() + 1);
        const bool continues = run.length >= minimum && !block.isEmpty() &&
                               run.start == block.left() && run.length == block.width();
        if (continues) {
            block.setBottom(y);
            continue;
        }
        if (block.height() > best.height())
            best = block;
        block = run.length >= minimum ? QRect(run.start, y, run.length, 1) : QRect();
    }
    // A null rectangle has height 0, so finding no block at all ends here too.
    if (best.height() < 50)
        return std::nullopt;

    MainWindowLayout layout;
    layout.m_map = best;
    // A map 768 pixels wide gives 770 / 385 = 2 pixels per unit; with its left edge at 111 the
    // origin is 111 - 1 - 5 * 2 = 100.
    layout.m_unitX = (best.width() + 2.0 * kMapFrame) / main_dialog::kMap.width;
    layout.m_unitY = (best.height() + 2.0 * kMapFrame) / main_dialog::kMap.height;
    layout.m_origin = QPointF(best.left() - kMapFrame - main_dialog::kMap.x * layout.m_unitX,
                              best.top() - kMapFrame - main_dialog::kMap.y * layout.m_unitY);
    return layout;
}

// Rounds the edges rather than the size, so controls that share an edge in the template neither
// overlap nor leave a gap. The 1 is taken off because QRect's corner points are inclusive.
QRect MainWindowLayout::Control(const TemplateRect& rect) const {
    const int left = static_cast<int>(std::lround(m_origin.x() + rect.x * m_unitX));
    const int top = static_cast<int>(std::lround(m_origin.y() + rect.y * m_unitY));
    const int right = static_cast<int>(std::lround(m_origin.x() + (rect.x + rect.width) * m_unitX));
    const int bottom =
        static_cast<int>(std::lround(m_origin.y() + (rect.y + rect.height) * m_unitY));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}
