// Pixel memory of bitmaps: fresh zeroed blocks, and blocks of large pictures kept after
// their bitmap is deleted so that the next picture of the same size reuses them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

namespace gdi_detail {

// Pixel memory for a width x height picture, zeroed lazily by the allocator; null
// when the size cannot be addressed or the memory cannot be had.
std::uint32_t* AllocatePixels(LONG width, LONG height);

// Pixel memory for a width x height picture whose every pixel the caller writes before
// reading any: a kept block of that size when there is one (holding an earlier picture's
// pixels), else a fresh one. Kept blocks of other sizes are freed first, so that no more
// memory is held than before the call.
std::uint32_t* TakePixelsForOverwrite(LONG width, LONG height);

// Frees pixel memory. A block taken for overwriting is kept instead (pixels is its size),
// at most kKeptBlocks of them, the oldest freed first.
void ReleasePixels(std::uint32_t* memory, std::size_t keptPixels);
constexpr std::size_t kKeptBlocks = 2;

// Frees every kept block.
void FreeKeptPixels();
// Kept blocks right now.
std::size_t KeptPixelBlocks();

} // namespace gdi_detail
