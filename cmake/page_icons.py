#!/usr/bin/env python3
"""Writes the web page's app icons and its web app manifest, drawn from the organ's look.

Usage: page_icons.py PLAY_SCREEN.cpp TEXT_SCREEN.h FONT.psf[.gz] OUTPUT_FOLDER
The icons show a piece of the play screen's keyboard in its frame, cell by cell in the
console font the page uses, in the colours the play screen sets (its keyboard rows and
palette are read from the program's source). Writes icon-192.png, icon-512.png,
icon-maskable-512.png and manifest.webmanifest.
"""
import gzip
import json
import os
import re
import struct
import sys
import zlib

# The attribute colours the play screen draws with: the keys on black in their frame, on
# the screen's background.
KEY_COLOUR, FRAME_COLOUR, BLACK, SCREEN_COLOUR = 15, 4, 0, 5
# One octave of the keyboard and its half-cell edge, from its left end.
OCTAVE_CELLS = 15


def cpp_string(source, name):
    match = re.search(r"\b%s\s*=\s*\"([^\"]*)\"" % name, source)
    if not match:
        sys.exit(f"page_icons.py: no {name} in the play screen's source")
    return match.group(1)


def palette(play_screen, text_screen):
    match = re.search(r"kDefaultPalette\s*=\s*\{([^}]*)\}", text_screen)
    if not match:
        sys.exit("page_icons.py: no kDefaultPalette in the text screen's header")
    values = [int(value) for value in match.group(1).split(",")]
    for colour, value in re.findall(r"set_palette\((\d+),\s*(\d+)\)", play_screen):
        values[int(colour)] = int(value)
    return values


def colour_value_rgb(value):
    """A 6-bit rgbRGB colour value: bits 0-2 blue, green, red at 0xAA, bits 3-5 at 0x55."""
    return tuple(((value >> (2 - channel)) & 1) * 0xAA + ((value >> (5 - channel)) & 1) * 0x55
                 for channel in range(3))


def psf_glyphs(path):
    """The font's glyphs by the characters of its Unicode table: {character: rows}."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    if data[:2] == b"\x36\x04":
        count, height, row_bytes, start = 512 if data[2] & 1 else 256, data[3], 1, 4
        table = start + count * height if data[2] & 2 else -1
        size, psf2 = height, False
    elif data[:4] == b"\x72\xb5\x4a\x86":
        start, flags, count, size, height, width = struct.unpack_from("<6I", data, 8)
        row_bytes = (width + 7) // 8
        table = start + count * size if flags & 1 else -1
        psf2 = True
    else:
        sys.exit(f"page_icons.py: {path} is no PSF font")
    if table < 0:
        sys.exit(f"page_icons.py: {path} has no Unicode table")
    glyphs = {}
    at = table
    for glyph in range(count):
        rows = [data[start + glyph * size + y * row_bytes] for y in range(height)]
        if psf2:
            end = data.index(b"\xff", at)
            # Single characters come before the first sequence (0xFE).
            characters = data[at:end].split(b"\xfe")[0].decode("utf-8", "replace")
            at = end + 1
        else:
            characters = ""
            while True:
                (value,) = struct.unpack_from("<H", data, at)
                at += 2
                if value == 0xFFFF:
                    break
                if value != 0xFFFE:
                    characters += chr(value)
        for character in characters:
            glyphs.setdefault(character, rows)
    return glyphs


def keyboard_cells(play_screen):
    """The cells (character, colour) of the icon's picture: an octave of the keyboard's
    rows in the play screen's double frame."""
    upper = cpp_string(play_screen, "kUpperKeyboardRow")[:OCTAVE_CELLS]
    lower = cpp_string(play_screen, "kLowerKeyboardRow")[:OCTAVE_CELLS]
    frame = lambda text: [(character, FRAME_COLOUR) for character in text]
    rows = [frame("╔" + "═" * OCTAVE_CELLS + "╗")]
    for keys in (upper, upper, lower, lower):
        rows.append(frame("║") + [(character, KEY_COLOUR) for character in keys] + frame("║"))
    rows.append(frame("╚" + "═" * OCTAVE_CELLS + "╝"))
    return rows


def picture(cells, glyphs, colours):
    """The cells drawn as pixels (8 wide), each cell's background black."""
    height = len(next(iter(glyphs.values())))
    pixels = []
    for row in cells:
        for y in range(height):
            line = []
            for character, colour in row:
                bits = glyphs.get(character, glyphs.get("?"))[y]
                line += [colours[colour] if bits & (0x80 >> x) else colours[BLACK]
                         for x in range(8)]
            pixels.append(line)
    return pixels


def icon(pixels, size, share, background):
    """A square icon of `size`: the picture at the largest whole scale whose diagonal
    (maskable) or width fits in `share` of the side, centred on `background`."""
    height, width = len(pixels), len(pixels[0])
    scale = max(1, int(size * share // max(width, height)))
    left, top = (size - width * scale) // 2, (size - height * scale) // 2
    rows = []
    for y in range(size):
        source_y = (y - top) // scale
        line = bytearray(b"\x00")  # filter: none
        for x in range(size):
            source_x = (x - left) // scale
            inside = 0 <= source_y < height and 0 <= source_x < width
            line += bytes(pixels[source_y][source_x] if inside else background)
        rows.append(bytes(line))
    return rows


def png(rows, size):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    play_screen_path, text_screen_path, font_path, output = sys.argv[1:5]
    with open(play_screen_path, encoding="utf-8") as file:
        play_screen = file.read()
    with open(text_screen_path, encoding="utf-8") as file:
        text_screen = file.read()
    colours = [colour_value_rgb(value) for value in palette(play_screen, text_screen)]
    pixels = picture(keyboard_cells(play_screen), psf_glyphs(font_path), colours)
    background = colours[SCREEN_COLOUR]
    # A maskable icon keeps what matters inside the middle circle of 80 % of its side:
    # the picture's diagonal fits there, a whole-scale step smaller.
    diagonal_share = 0.8 * max(len(pixels), len(pixels[0])) / (
        (len(pixels) ** 2 + len(pixels[0]) ** 2) ** 0.5)
    icons = [("icon-192.png", 192, 0.92, "any"), ("icon-512.png", 512, 0.92, "any"),
             ("icon-maskable-512.png", 512, diagonal_share, "maskable")]
    os.makedirs(output, exist_ok=True)
    for name, size, share, _ in icons:
        with open(os.path.join(output, name), "wb") as file:
            file.write(png(icon(pixels, size, share, background), size))
    theme = "#%02x%02x%02x" % background
    manifest = {
        "id": "./",
        "name": "KAVRA",
        "short_name": "KAVRA",
        "description": "A five-octave organ on an 80x25 colour text screen, played by the keys",
        "start_url": "./",
        "scope": "./",
        "display": "fullscreen",
        "orientation": "landscape",
        "background_color": "#000000",
        "theme_color": theme,
        "icons": [{"src": name, "sizes": f"{size}x{size}", "type": "image/png", "purpose": purpose}
                  for name, size, _, purpose in icons],
    }
    with open(os.path.join(output, "manifest.webmanifest"), "w", encoding="utf-8") as file:
        json.dump(manifest, file, indent=2)
        file.write("\n")


if __name__ == "__main__":
    main()
