// Writing a picture to a PNG file, whole or not at all.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <string>

// Writes width x height pixels (0x00RRGGBB, the top row first) as an 8-bit RGB PNG file at
// path. The file is written under a temporary name beside it and renamed only once it is
// complete, so on failure nothing is left under the name (a file there before stays as it
// was); error then says why.
bool SavePngFile(const std::string& path, const std::uint32_t* pixels, DWORD width, DWORD height,
                 std::string* error);
