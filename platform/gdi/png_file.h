// Encoding a picture as a PNG file's bytes.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <string>

// Encodes width x height pixels (0x00RRGGBB, the top row first) as an 8-bit RGB PNG into
// png; false with why when libpng fails.
bool EncodePng(const std::uint32_t* pixels, DWORD width, DWORD height, std::string* png,
               std::string* why);
