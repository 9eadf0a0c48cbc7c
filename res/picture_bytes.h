// The bytes of the picture files in res/pictures/, copied into the program at
// build time (res/embed_pictures.cmake writes their definitions).
#pragma once

#include <span>

extern const std::span<const unsigned char> kZoomInBitmap;
extern const std::span<const unsigned char> kZoomOutBitmap;
extern const std::span<const unsigned char> kPanRightBitmap;
extern const std::span<const unsigned char> kPanUpBitmap;
extern const std::span<const unsigned char> kPanLeftBitmap;
extern const std::span<const unsigned char> kPanDownBitmap;
extern const std::span<const unsigned char> kLogoBitmap;
extern const std::span<const unsigned char> kApplicationIcon;
