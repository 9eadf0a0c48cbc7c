// Points and rectangles in window and bitmap coordinates (x right, y down).
#pragma once

#include "platform/win_types.h"

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// Left and top are inside the rectangle, right and bottom are not.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// With left 0 and right 10, x = 9 is inside and x = 10 is not, so adjoining rectangles never share
// a point. An empty or inverted rectangle contains none.
inline BOOL PtInRect(const RECT* rect, POINT point) {
    return point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
           point.y < rect->bottom;
}

// Adds no data to POINT, and converts from it implicitly, so the two can be mixed freely in calls.
class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(LONG initX, LONG initY) : POINT{initX, initY} {}
    CPoint(POINT point) : POINT(point) {}

    bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const CPoint& other) const { return !(*this == other); }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    CRect(const RECT& rect) : RECT(rect) {}

    // Edges are not put in order, so an inverted rectangle has a negative width or height.
    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    BOOL PtInRect(POINT point) const { return ::PtInRect(this, point); }
    BOOL IsRectEmpty() const { return right <= left || bottom <= top; }

    // Lets a CRect be passed where a RECT pointer is expected; the callee then works on this very
    // object.
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }

    // Compares edges, not areas: two empty rectangles at different places are unequal.
    bool operator==(const CRect& other) const {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
};
