// The layer's fonts and pictures as Qt sees them: what a widget is given to show.
#pragma once

#include <optional>

#include <QFont>
#include <QImage>

#include "platform/gdi/gdi.h"
#include "platform/ui/win_messages.h"

// The Qt font of a live font handle.
std::optional<QFont> QtFontOf(HFONT font);
// A handle for a Qt font, kept for the rest of the run (dialog fonts).
HFONT FontHandleFor(const QFont& font);

// The picture of a bitmap of the drawing layer, top row first; null image for a
// handle that names no bitmap.
QImage BitmapImage(HBITMAP bitmap);
// The icon's image nearest to width x height, scaled to it; null image for a
// handle that names no icon.
QImage IconImage(HICON icon, int width, int height);
