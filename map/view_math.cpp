/*
 * Turns view sizes and page counts into whole pixels and grid cells. AdjustAspect stores a side
 * only through TruncateToLong, so a failed adjustment leaves both sides unchanged.
 */
#include "map/view_math.h"

#include <cmath>
#include <limits>

bool TruncateToLong(double value, LONG* out) {
    const double truncated = std::trunc(value);
    // NaN fails both comparisons.
    if (!(truncated >= std::numeric_limits<LONG>::min() &&
          truncated <= std::numeric_limits<LONG>::max())) {
        return false;
    }
    *out = static_cast<LONG>(truncated);
    return true;
}

bool AdjustAspect(LONG* a, LONG* b, LONG clientWidth, LONG clientHeight) {
    if (clientWidth <= 0 || clientHeight <= 0) {
        return false;
    }
    const float rW = static_cast<float>(*a) / static_cast<float>(clientWidth);
    const float rH = static_cast<float>(*b) / static_cast<float>(clientHeight);
    if (std::fabs(rW - rH) > 0.0001f) {
        // For 200 x 100 over a 100 x 100 client, rW is 2 and rH is 1, so b becomes 200. A zero b
        // would give 0 / 0, a NaN that TruncateToLong refuses.
        if (rW > rH) {
            return TruncateToLong(static_cast<double>(*b) * rW / rH, b);
        }
        return TruncateToLong(static_cast<double>(*a) * rH / rW, a);
    }
    return true;
}

MapGrid LayOutGrid(DWORD pageCount) {
    // Rounds the root to the nearest whole number: 7 pages give 3 columns and 2 rows, with one
    // page left over. Zero pages give zero columns, hence the guarded division.
    const auto columns = static_cast<DWORD>(std::sqrt(static_cast<double>(pageCount)) + 0.5);
    return MapGrid{columns, columns ? pageCount / columns : 0};
}

LONG ImageExtent(DWORD cells, BYTE cellSize, BYTE gap) {
    return static_cast<LONG>((cellSize + gap) * cells + gap);
}
