// A tool tip that a window shows at a point of its own choosing, such as the
// read-out of what lies under the pointer.
#pragma once

#include <string>

#include "platform/gdi/geometry.h"
#include "platform/ui/win_messages.h"

// Shows text (Latin-1, lines split at '\n') near the screen point, for the
// window owner; replaces the tip on show. An empty text hides the tip. While a menu, or a
// modal box or dialog other than the owner, is open no tip shows, and one that opens hides
// the tip on show.
void ShowToolTipText(HWND owner, POINT screen, LPCSTR text);
void HideToolTipText();
// The text of the tip on show, empty when none is shown.
std::string ToolTipTextShown();
