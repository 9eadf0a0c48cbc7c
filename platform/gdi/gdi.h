// Device contexts, bitmaps, brushes and blits over 32-bit pixel buffers.
//
// Pixels are 32-bit words 0x00RRGGBB in memory (blue in the lowest byte), as
// DIB sections store them; callers name colours as COLORREF 0x00BBGGRR.
// Drawing coordinates are always top-down, whatever the row order in memory.
//
// The object table is not locked: create, use and delete drawing objects on one
// thread (the user-interface thread).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/geometry.h"

// Memory device contexts. A null reference means the screen; every context
// here draws 32-bit pixels, so any reference is compatible. A new context holds
// a shared 1 x 1 default bitmap, which the first SelectObject of a bitmap
// returns, and the stock white brush.
HDC CreateCompatibleDC(HDC reference);
// Deselects what the context holds (those objects stay alive and can be
// selected elsewhere) and frees the context.
BOOL DeleteDC(HDC dc);

// Selects a bitmap, a brush or a font and returns the previously selected object
// of the same kind; null when either handle is not a live object. A bitmap can be
// selected into one context at a time; a brush or a font into any number. A new
// context holds a default font, which the first SelectObject of a font returns.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Frees a bitmap, a brush or a font. Stock objects, device contexts and handles that
// are not live are refused (FALSE). An object still selected into a context is
// freed when the last context lets go of it; its handle is dead at once.
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);

// A 32 bits per pixel BI_RGB bitmap whose memory the caller may write through
// *bits. Positive heights store rows bottom-up (the top-left pixel lies in the
// last row in memory), negative heights top-down. The memory starts zeroed
// (black) and is not touched before the first drawing. Returns null, with
// *bits null, for any other format, for a file mapping section, or when the
// memory cannot be had.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// As CreateDIBSection, for a picture whose every pixel the caller writes before it reads
// any: its memory may be that of a deleted picture of the same size made this way, still
// holding that picture's pixels, which saves mapping and faulting in fresh memory for each
// picture. When such a picture is deleted its memory is kept for the next one (at most two
// blocks, the oldest freed first), until FreeKeptPictureMemory.
HBITMAP CreateDIBSectionForOverwrite(HDC dc, const BITMAPINFO* info, UINT usage, void** bits);
// Frees the memory kept from pictures made by CreateDIBSectionForOverwrite.
void FreeKeptPictureMemory();
// A top-down 32-bit bitmap, initially black. A zero width or height gives a
// 1 x 1 bitmap; a negative one gives null.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBRUSH CreateSolidBrush(COLORREF color);

// Fills left <= x < right, top <= y < bottom, clipped to the selected bitmap.
// The null brush draws nothing.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// A one-pixel outline along the inside edge of rect; nothing when rect is empty.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);

// Copies a width x height block 1:1 (SRCCOPY only). Destination pixels outside
// the destination bitmap, and those whose source lies outside the source
// bitmap, are left as they were. Overlapping copies within one bitmap work.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// Returns the previous mode, 0 for an unknown mode or context.
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
// Scales a source block onto a destination block (SRCCOPY only), taking whole
// source pixels: destination column i reads source column
// srcX + floor((2i + 1) * srcWidth / (2 * width)), rows alike. Every stretch
// mode picks pixels this way. Destination pixels whose source lies outside the
// source bitmap are left as they were; sizes <= 0 draw nothing.
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, DWORD rop);

COLORREF GetPixel(HDC dc, int x, int y);
// Fills a BITMAP for a bitmap handle; returns the bytes written, 0 on failure.
int GetObject(HGDIOBJ object, int bufferSize, LPVOID buffer);

// The pixels of the bitmap selected into a context, for handing the buffer on
// without copying it.
struct DCPixels {
    std::uint32_t* bits = nullptr; // the first row in memory
    LONG width = 0;
    LONG height = 0;
    std::size_t bytesPerRow = 0;
    bool bottomUp = false; // memory holds the picture's bottom row first

    // Row y of the picture, counted from the top.
    std::uint32_t* Row(LONG y) const {
        const LONG memoryRow = bottomUp ? height - 1 - y : y;
        return bits + static_cast<std::size_t>(memoryRow) * (bytesPerRow / 4);
    }
};
bool GetDCPixels(HDC dc, DCPixels* out);

// Bitmaps, brushes, fonts and contexts currently alive, stock objects not counted.
DWORD GetGdiObjectCount();
