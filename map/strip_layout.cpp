/*
 * Lays an address space out over a strip's pixels and converts between the two. LayOutStrip cuts
 * the space into gaps and runs of touching mappings, then divides the width: gaps get an equal,
 * capped width, runs a minimum plus a share by size. XOf and AddressAt interpolate inside one
 * piece, so the scale differs from piece to piece.
 */
#include "map/strip_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr LONG kMinRun = 2;
constexpr LONG kMaxGap = 64;

// Hands out total pixels over weights so that the parts add up exactly.
std::vector<LONG> Share(const std::vector<double>& weights, LONG total) {
    double sum = 0;
    for (const double weight : weights) {
        sum += weight;
    }
    std::vector<LONG> parts(weights.size(), 0);
    double before = 0;
    LONG given = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        before += weights[i];
        // Rounding the running total, not each part, keeps errors from adding up: weights 1, 1, 1
        // over 10 pixels give 3, 3 and 4.
        const LONG upTo = sum > 0 ? static_cast<LONG>(std::floor(before / sum * total)) : 0;
        parts[i] = upTo - given;
        given = upTo;
    }
    return parts;
}

} // namespace

StripLayout LayOutStrip(const RegionList& list, LONG width) {
    StripLayout layout;
    if (width <= 0) {
        return layout;
    }
    // The kernel's own pages above user space ([vsyscall]) lie outside the strip, unless
    // nothing says where user space ends.
    const ULONGLONG top = list.userTop != 0      ? list.userTop
                          : list.regions.empty() ? 0
                                                 : list.regions.back().end;
    // Runs of adjacent mappings and the gaps around them.
    ULONGLONG at = 0;
    // Needs the regions sorted by address, as each gap is measured from the end of the region
    // before.
    for (const Region& region : list.regions) {
        if (region.end > top) {
            break;
        }
        if (region.start > at) {
            layout.pieces.push_back({at, region.start, 0, 0, true});
        }
        // Touching mappings join into one run: 0x1000-0x3000 and 0x3000-0x4000 become
        // 0x1000-0x4000, so the minimum width is spent once for both.
        if (!layout.pieces.empty() && !layout.pieces.back().gap &&
            layout.pieces.back().end == region.start) {
            layout.pieces.back().end = region.end;
        } else {
            layout.pieces.push_back({region.start, region.end, 0, 0, false});
        }
        at = region.end;
    }
    if (top > at) {
        layout.pieces.push_back({at, top, 0, 0, true});
    }

    LONG gaps = 0;
    for (const StripPiece& piece : layout.pieces) {
        gaps += piece.gap;
    }
    const LONG runs = static_cast<LONG>(layout.pieces.size()) - gaps;
    // All gaps together take at most a third of the width, and each at most 64 pixels: at width
    // 900, ten gaps get 30 each and two get 64.
    LONG gapWidth = gaps > 0 ? std::min<LONG>(kMaxGap, width / 3 / gaps) : 0;
    // Without a run the only piece is one gap from 0 to top, which then fills the strip.
    if (runs == 0 && gaps > 0) {
        gapWidth = width / gaps;
    }
    // Falls to 0 when the minimums alone use up the width; the pieces are then clipped at the
    // right edge below.
    const LONG forRuns = std::max<LONG>(0, width - gapWidth * gaps - kMinRun * runs);
    std::vector<double> weights;
    for (const StripPiece& piece : layout.pieces) {
        if (!piece.gap) {
            weights.push_back(static_cast<double>(piece.end - piece.start));
        }
    }
    const std::vector<LONG> shares = Share(weights, forRuns);
    LONG x = 0;
    std::size_t run = 0;
    for (StripPiece& piece : layout.pieces) {
        piece.left = x;
        x += piece.gap ? gapWidth : kMinRun + shares[run++];
        piece.right = std::min(x, width);
        x = piece.right;
    }
    return layout;
}

LONG StripLayout::XOf(ULONGLONG address) const {
    if (pieces.empty()) {
        return 0;
    }
    // The first piece that ends past the address; an address beyond them all maps to the right
    // edge.
    const auto piece =
        std::upper_bound(pieces.begin(), pieces.end(), address,
                         [](ULONGLONG value, const StripPiece& p) { return value < p.end; });
    if (piece == pieces.end()) {
        return pieces.back().right;
    }
    // The min makes an address below the piece count as offset 0 instead of wrapping to a huge
    // one.
    const double along = static_cast<double>(address - std::min(address, piece->start)) /
                         static_cast<double>(piece->end - piece->start);
    return piece->left + static_cast<LONG>(along * (piece->right - piece->left));
}

std::optional<ULONGLONG> StripLayout::AddressAt(LONG x) const {
    for (const StripPiece& piece : pieces) {
        if (x < piece.left || x >= piece.right) {
            continue;
        }
        if (piece.gap) {
            return std::nullopt;
        }
        // Takes the middle of the pixel: the first of 10 pixels stands for 5% into the piece.
        const double along = (x - piece.left + 0.5) / static_cast<double>(piece.right - piece.left);
        const auto offset =
            static_cast<ULONGLONG>(along * static_cast<double>(piece.end - piece.start));
        // Rounding in double must not reach the exclusive end, which belongs to the next piece.
        return std::min(piece.start + offset, piece.end - 1);
    }
    return std::nullopt;
}

std::string SizeInWords(ULONGLONG bytes) {
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Sizes are cut, not rounded, so that none is overstated: 1536 bytes read 1.5 KB, 2048 read 2
    // KB, and just under 1 MB reads 1023 KB rather than 1024 KB.
    if (value < 10 && unit > 0 && std::floor(value) != value) {
        std::snprintf(text, sizeof text, "%.1f %s", std::floor(value * 10) / 10, kUnits[unit]);
    } else {
        std::snprintf(text, sizeof text, "%.0f %s", std::floor(value), kUnits[unit]);
    }
    return text;
}
