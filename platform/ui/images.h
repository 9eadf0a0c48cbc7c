// Bitmaps and icons from the program's resources, and their pictures for Qt.
#pragma once

#include <QImage>

#include "platform/gdi/gdi.h"
#include "platform/ui/win_messages.h"

// A bitmap resource (a .bmp of any depth) as a 32-bit bitmap of the drawing
// layer; null when there is no such resource or it cannot be read. name is a
// resource number (MAKEINTRESOURCEA). The instance is not consulted.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
// A group icon resource (an .ico with its sizes); null when there is none.
// Icons are shared: the same number gives the same handle, never destroyed.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);

// The picture of a bitmap of the drawing layer, top row first; null image for a
// handle that names no bitmap.
QImage BitmapImage(HBITMAP bitmap);
// The icon's image nearest to width x height, scaled to it; null image for a
// handle that names no icon.
QImage IconImage(HICON icon, int width, int height);
