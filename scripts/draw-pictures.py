#!/usr/bin/env python3
"""Draws the program's pictures into res/: the six navigation button bitmaps,
the logo bitmap, the application icon and the desktop icons.

Standard library only; every byte is written here, so the same script always
gives the same files. The build does not run it: run it after changing a
drawing and commit what it writes.

Usage: scripts/draw-pictures.py [--check]
  --check  write nothing; exit 1 when a committed file differs from its drawing
"""

import math
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
RES = ROOT / "res"

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
# The map's own colours, so that the logo and the icon look like a map.
GRAY = (0x40, 0x40, 0x40)
RED = (0xFF, 0x00, 0x00)
BLUE = (0x00, 0x00, 0xFF)
GREEN = (0x00, 0xFF, 0x00)
CELL_COLOURS = {"K": GRAY, "R": RED, "B": BLUE, "G": GREEN}


# --- Button drawings: 64 x 64, black on white --------------------------------
#
# Shapes are tested at pixel centres, so nothing is blended and every edge is
# crisp. Coordinates are top-down with the origin at the picture's top left.

BUTTON_SIZE = 64


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def near_segment(x, y, a, b, half_width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= half_width


def magnifier(with_plus):
    cx, cy, outer, inner = 26.0, 26.0, 19.0, 14.5

    def ink(x, y):
        r = math.hypot(x - cx, y - cy)
        if inner <= r <= outer:
            return True
        if r > outer and near_segment(x, y, (38.0, 38.0), (56.0, 56.0), 4.5):
            return True
        horizontal = abs(y - cy) <= 2.0 and abs(x - cx) <= 8.0
        vertical = abs(x - cx) <= 2.0 and abs(y - cy) <= 8.0
        return horizontal or (with_plus and vertical)

    return ink


# The right-pointing arrow; the other three are the same drawing turned about
# the picture's centre, which maps pixel centres exactly onto pixel centres.
RIGHT_ARROW = [(8, 27), (34, 27), (34, 13), (55, 32), (34, 51), (34, 37), (8, 37)]


def arrow(quarter_turns):
    def ink(x, y):
        # Turn the point back onto the right-pointing drawing.
        for _ in range(quarter_turns):
            x, y = BUTTON_SIZE - y, x
        return inside_polygon(x, y, RIGHT_ARROW)

    return ink


def draw_button(ink):
    return [
        [BLACK if ink(x + 0.5, y + 0.5) else WHITE for x in range(BUTTON_SIZE)]
        for y in range(BUTTON_SIZE)
    ]


# --- The map motif: coloured cells with the map's gray lines between them ----


def draw_cells(pattern, cell, line, margin, ground):
    """Rows of pixels for a grid of cells, top row of the pattern first."""
    count = len(pattern)
    pitch = cell + line
    size = 2 * margin + count * pitch + line
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            gx, gy = x - margin, y - margin
            if not (0 <= gx < size - 2 * margin and 0 <= gy < size - 2 * margin):
                row.append(ground)
            elif gx % pitch < line or gy % pitch < line:
                row.append(GRAY)
            else:
                row.append(CELL_COLOURS[pattern[gy // pitch][gx // pitch]])
        rows.append(row)
    return rows


# The logo: the top of the space gray, the rest a mix of used and free pages.
LOGO_PATTERN = [
    "KKKKKKKK",
    "RRGGGBRR",
    "GGGRRRBG",
    "GBBBRGGG",
    "GGRRRRRG",
    "BBBRGGGG",
    "RRRRRBGG",
    "GGRRRRBB",
]

# The icon, small enough to read at 16 pixels.
ICON_PATTERN = [
    "KKK",
    "RBG",
    "GRR",
]


def icon_pixels(size):
    # At 16 pixels: 1-pixel lines, 4-pixel cells; larger sizes scale that up.
    scale = size // 16
    return draw_cells(ICON_PATTERN, 4 * scale, scale, 0, WHITE)


# --- File formats ------------------------------------------------------------


def bitmap_info_header(width, height, bits, image_size, colours):
    return struct.pack(
        "<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 2835, 2835, colours, 0
    )


def bmp_file(header, quads, pixels):
    offset = 14 + len(header) + len(quads)
    size = offset + len(pixels)
    return struct.pack("<2sIHHI", b"BM", size, 0, 0, offset) + header + quads + pixels


def bmp_24(rows):
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        data += line + bytes(stride - len(line))
    header = bitmap_info_header(width, height, 24, len(data), 0)
    return bmp_file(header, b"", bytes(data))


def palette_of(rows, size):
    colours = []
    for row in rows:
        for pixel in row:
            if pixel not in colours:
                colours.append(pixel)
    if len(colours) > size:
        raise ValueError("too many colours")
    return colours + [BLACK] * (size - len(colours))


def rgb_quads(palette):
    return b"".join(bytes((b, g, r, 0)) for r, g, b in palette)


def bmp_8(rows):
    height, width = len(rows), len(rows[0])
    palette = palette_of(rows, 256)
    stride = (width + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        line = bytes(palette.index(p) for p in row)
        data += line + bytes(stride - len(line))
    header = bitmap_info_header(width, height, 8, len(data), 256)
    return bmp_file(header, rgb_quads(palette), bytes(data))


def ico_image_4(rows):
    """One 16-colour icon image: header (height counts both masks), palette,
    colour pixels and an all-opaque mask, rows bottom-up."""
    size = len(rows)
    palette = palette_of(rows, 16)
    colour_stride = ((size + 1) // 2 + 3) & ~3
    mask_stride = ((size + 7) // 8 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        indices = [palette.index(p) for p in row] + [0]
        line = bytes((indices[i] << 4) | indices[i + 1] for i in range(0, size, 2))
        pixels += line + bytes(colour_stride - len(line))
    mask = bytes(mask_stride * size)
    header = bitmap_info_header(size, 2 * size, 4, len(pixels) + len(mask), 16)
    return header + rgb_quads(palette) + pixels + mask


def ico_file(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        directory += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
        body += data
    return directory + body


def png_file(rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, payload):
        return (
            struct.pack(">I", len(payload))
            + kind
            + payload
            + struct.pack(">I", zlib.crc32(kind + payload))
        )

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


# --- What is written where ---------------------------------------------------


def pictures():
    files = {
        "pictures/zoom_in.bmp": bmp_24(draw_button(magnifier(True))),
        "pictures/zoom_out.bmp": bmp_24(draw_button(magnifier(False))),
        "pictures/pan_right.bmp": bmp_24(draw_button(arrow(0))),
        "pictures/pan_up.bmp": bmp_24(draw_button(arrow(1))),
        "pictures/pan_left.bmp": bmp_24(draw_button(arrow(2))),
        "pictures/pan_down.bmp": bmp_24(draw_button(arrow(3))),
        "pictures/logo.bmp": bmp_8(draw_cells(LOGO_PATTERN, 7, 1, 2, WHITE)),
        "pictures/memscape.ico": ico_file(
            [(32, ico_image_4(icon_pixels(32))), (16, ico_image_4(icon_pixels(16)))]
        ),
    }
    for size in (16, 32, 48, 256):
        files[f"icons/hicolor/{size}x{size}/apps/memscape.png"] = png_file(icon_pixels(size))
    return files


def main(argv):
    check = "--check" in argv[1:]
    stale = []
    for name, data in pictures().items():
        path = RES / name
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(name)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    for name in stale:
        print(f"res/{name} differs from its drawing", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
