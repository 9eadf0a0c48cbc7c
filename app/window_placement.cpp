/*
 * Picks a spot for one window by trying four places around another and measuring how much each
 * hides. PlaceBeside settles the size and reads the rectangles, then LeastCoveringPlace compares
 * the places by the area Overlap gives. The size is cut to the screen first, because moving a
 * window can keep it whole only if it fits.
 */
#include "app/window_placement.h"

#include <algorithm>

namespace {

// Between the owner and the window, in pixels.
constexpr int kGap = 16;

int Overlap(const CRect& a, const CRect& b) {
    const int width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Both extents must be positive: rectangles apart on both axes give two negative ones, whose
    // product would pass for covered area.
    return width > 0 && height > 0 ? width * height : 0;
}

} // namespace

CPoint LeastCoveringPlace(const CRect& owner, int width, int height, int screenWidth,
                          int screenHeight) {
    const auto clamp = [](int at, int size, int screen) {
        return std::max(0, std::min(at, screen - size));
    };
    const CPoint candidates[] = {
        {owner.right + kGap, owner.top},
        {owner.left - kGap - width, owner.top},
        {owner.left, owner.bottom + kGap},
        {owner.left, owner.top - kGap - height},
    };
    CPoint best;
    int least = -1;
    for (const CPoint& at : candidates) {
        const int x = clamp(at.x, width, screenWidth);
        const int y = clamp(at.y, height, screenHeight);
        // Measured after the clamp, which can push a place back over the owner: with owner.right
        // 1900, width 400 and a screen 1920 wide, x goes from 1916 to 1520 and covers 380 pixels
        // across.
        const int covered = Overlap(owner, CRect(x, y, x + width, y + height));
        if (least < 0 || covered < least) {
            least = covered;
            best = CPoint(x, y);
        }
    }
    return best;
}

void PlaceBeside(CWnd& window, CWnd& owner, int width, int height) {
    CRect own;
    window.GetWindowRect(&own);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    width = std::min(width > 0 ? width : own.Width(), screenWidth);
    height = std::min(height > 0 ? height : own.Height(), screenHeight);
    CRect main;
    owner.GetWindowRect(&main);
    const CPoint at = LeastCoveringPlace(main, width, height, screenWidth, screenHeight);
    window.MoveWindow(at.x, at.y, width, height);
}
