// Where a window opened beside the main dialog goes: where it covers least of the dialog,
// whole on the screen.
#pragma once

#include "platform/gdi/geometry.h"
#include "platform/ui/wnd.h"

// The top left corner, on a screen of that size, at which a window of that size covers least
// of owner (a screen rectangle): to its right, to its left, below or above it, each moved onto
// the screen; the first of those that ties.
CPoint LeastCoveringPlace(const CRect& owner, int width, int height, int screenWidth,
                          int screenHeight);

// Moves the window where it covers least of owner's window, at width by height (its own size
// where 0), cut to the screen.
void PlaceBeside(CWnd& window, CWnd& owner, int width = 0, int height = 0);
