// Device contexts that draw on something other than a bitmap of this layer,
// such as a window on screen. The drawing layer clips blits to the source
// bitmap and hands the rest to the sink, which draws on its own surface.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"

class SurfaceSink {
public:
    virtual ~SurfaceSink() = default;
    // Fills left <= x < right, top <= y < bottom with a 0x00RRGGBB pixel.
    virtual void Fill(const RECT& rect, std::uint32_t pixel) = 0;
    // Draws the block of source at (sourceX, sourceY), width x height, which
    // lies inside the source picture, with its top-left corner at (x, y).
    virtual void Blit(int x, int y, const DCPixels& source, int sourceX, int sourceY, int width,
                      int height) = 0;
};

// A context whose fills and blits go to sink. The sink must outlive the
// context; DeleteDC frees the context and leaves the sink alone. Selecting a
// bitmap into it changes nothing that it draws.
HDC CreateSinkDC(SurfaceSink* sink);
// The sink of a context made by CreateSinkDC, or null.
SurfaceSink* SinkOf(HDC dc);
