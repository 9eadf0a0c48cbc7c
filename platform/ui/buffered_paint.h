// Painting a window through a picture of its client area's size, drawn whole and then
// copied onto the window in one blit, so that no half-drawn state ever shows.
#pragma once

#include <functional>

#include "platform/gdi/dc.h"
#include "platform/gdi/geometry.h"

class CWnd;

// Inside wnd's WM_PAINT: draw gets a memory context holding a picture as large as the client
// area, and that area's size, and what it draws is then shown.
void PaintBuffered(CWnd* wnd,
                   const std::function<void(CDC* picture, LONG width, LONG height)>& draw);
