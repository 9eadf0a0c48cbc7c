// Bitmaps and icons from the program's resources.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/ui/win_messages.h"

// A bitmap resource (a .bmp of any depth) as a 32-bit bitmap of the drawing
// layer; null when there is no such resource or it cannot be read. name is a
// resource number (MAKEINTRESOURCEA). The instance is not consulted.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
// A group icon resource (an .ico with its sizes); null when there is none.
// Icons are shared: the same number gives the same handle, never destroyed.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
