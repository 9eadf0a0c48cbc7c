// Text drawn into a memory device context of the drawing layer, in the dialogs' font: the
// drawing layer has pixels but no glyphs, so the window layer lends it its fonts.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/geometry.h"

constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_CALCRECT = 0x0400;

// The colour DrawTextA draws in on the context, kept with it (black at first); returns the one
// before, or 0 for a handle that is no context.
COLORREF SetTextColor(HDC dc, COLORREF color);

// Draws count bytes of text (all of it up to its terminator when count is -1) on one line
// inside rect, clipped to it, aligned as format says, with nothing behind the glyphs. With
// DT_CALCRECT draws nothing and sets rect's right and bottom to what the text needs.
// Returns the text's height in pixels, 0 when the context holds no picture.
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);
