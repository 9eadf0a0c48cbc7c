// Fresh and kept pixel memory.
#include "platform/gdi/pixel_memory.h"

#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>

#include <sys/mman.h>

namespace gdi_detail {
namespace {

// Pictures from this size on are worth asking huge pages for.
constexpr std::size_t kHugePageMinimum = 8u << 20;

struct KeptBlock {
    std::uint32_t* memory;
    std::size_t pixels;
};

// Bitmaps are made and deleted on the window thread, but nothing here relies on it.
std::mutex& KeptLock() {
    static std::mutex lock;
    return lock;
}

std::deque<KeptBlock>& Kept() {
    static auto* blocks = new std::deque<KeptBlock>;
    return *blocks;
}

// The pixel count of a width x height picture, or 0 when it cannot be addressed.
std::size_t PixelCount(LONG width, LONG height) {
    if (width <= 0 || height <= 0)
        return 0;
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    // Rows are reached with signed pixel offsets.
    if (pixels > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max() / 4))
        return 0;
    return pixels;
}

} // namespace

std::uint32_t* AllocatePixels(LONG width, LONG height) {
    const std::size_t pixels = PixelCount(width, height);
    if (pixels == 0)
        return nullptr;
    // Large blocks come from fresh zero pages, so nothing is written here.
    auto* memory = static_cast<std::uint32_t*>(std::calloc(pixels, sizeof(std::uint32_t)));
    const std::size_t bytes = pixels * sizeof(std::uint32_t);
    if (memory != nullptr && bytes >= kHugePageMinimum) {
        // A picture is filled whole right after it is made; in 2 MB pages that
        // costs a fraction of the page faults. Where the system declines, the
        // memory simply stays in small pages.
        const std::uintptr_t page = 4096;
        const auto start = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) & ~(page - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(page - 1);
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    return memory;
}

std::uint32_t* TakePixelsForOverwrite(LONG width, LONG height) {
    const std::size_t pixels = PixelCount(width, height);
    if (pixels == 0)
        return nullptr;
    std::deque<KeptBlock> unfit;
    {
        const std::lock_guard<std::mutex> hold(KeptLock());
        std::deque<KeptBlock>& kept = Kept();
        for (auto block = kept.begin(); block != kept.end(); ++block) {
            if (block->pixels == pixels) {
                std::uint32_t* memory = block->memory;
                kept.erase(block);
                return memory;
            }
        }
        unfit.swap(kept);
    }
    for (const KeptBlock& block : unfit)
        std::free(block.memory);
    return AllocatePixels(width, height);
}

void ReleasePixels(std::uint32_t* memory, std::size_t keptPixels) {
    if (memory == nullptr)
        return;
    if (keptPixels == 0) {
        std::free(memory);
        return;
    }
    std::uint32_t* oldest = nullptr;
    {
        const std::lock_guard<std::mutex> hold(KeptLock());
        std::deque<KeptBlock>& kept = Kept();
        kept.push_back(KeptBlock{memory, keptPixels});
        if (kept.size() > kKeptBlocks) {
            oldest = kept.front().memory;
            kept.pop_front();
        }
    }
    std::free(oldest);
}

void FreeKeptPixels() {
    std::deque<KeptBlock> kept;
    {
        const std::lock_guard<std::mutex> hold(KeptLock());
        kept.swap(Kept());
    }
    for (const KeptBlock& block : kept)
        std::free(block.memory);
}

std::size_t KeptPixelBlocks() {
    const std::lock_guard<std::mutex> hold(KeptLock());
    return Kept().size();
}

} // namespace gdi_detail
