#!/usr/bin/env python3
"""Writes three support files of the sample beside this script:

- settings.reg, the registration script: a registry editor export (UTF-16LE
  with its byte-order mark and version line) of two keys, holding strings
  with escapes, a file reference, a directory property, a dword, binary,
  expandable and multi-string values and two default values;
- notes.ico, a 16x16 icon that the shortcuts show;
- notessans.ttf, a tiny TrueType font "Sample Notes Sans Regular" with one
  box glyph for the letters A-Z and a-z, which the package installs into
  the fonts folder.

The icon and the font are made here from nothing, so they carry no one
else's licence. The files are kept in the repository; run this only to make
them again."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FAMILY = "Sample Notes Sans"


def utf16_hex(*strings):
    """The editor's hex notation of strings as UTF-16LE, each ended by a zero."""
    data = b"".join(text.encode("utf-16-le") + b"\0\0" for text in strings)
    return ",".join("%02x" % byte for byte in data)


def registration_script():
    lines = [
        "Windows Registry Editor Version 5.00",
        "",
        r"[HKEY_LOCAL_MACHINE\SOFTWARE\Kalvenstoke Examples\Sample Notes]",
        '@="Sample Notes"',
        '"Version"="1.0"',
        '"Program"="[#notes.cmd]"',
        '"InstallFolder"="[EXAMPLES_SAMPLE_FILES_SAMPLENOTES]"',
        '"Launches"=dword:0000001f',
        '"Colours"=hex:01,02,ff',
        '"NotesFolder"=hex(2):' + utf16_hex(r"%USERPROFILE%\Notes"),
        '"Recent"=hex(7):' + utf16_hex("a.txt", "b.txt") + ",00,00",
        "",
        r"[HKEY_CURRENT_USER\Software\Kalvenstoke Examples\Sample Notes\Window]",
        '@="Main window"',
        r'"Title"="Sample \"Notes\""',
        r'"Backup"="C:\\Notes\\Backup"',
        "",
    ]
    return "\ufeff".encode("utf-16-le") + "\r\n".join(lines).encode("utf-16-le")


def icon():
    """A 32-bit 16x16 icon: a blue page with a white margin."""
    size = 16
    pixels = b""
    for y in range(size):  # bottom row first, as bitmaps store them
        for x in range(size):
            inside = 2 <= x <= 13 and 1 <= y <= 14
            pixels += bytes([0xD0, 0x60, 0x20, 0xFF]) if inside else bytes([0xFF, 0xFF, 0xFF, 0xFF])
    mask = b"\0" * (4 * size)  # every pixel opaque; rows padded to 32 bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def box(x0, y0, x1, y1):
    """A glyph outline of one rectangular contour, points on the curve."""
    points = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    outline = struct.pack(">hhhhh", 1, x0, y0, x1, y1) + struct.pack(">HH", len(points) - 1, 0)
    outline += bytes([0x01] * len(points))
    xs, ys, px, py = b"", b"", 0, 0
    for x, y in points:
        xs += struct.pack(">h", x - px)
        ys += struct.pack(">h", y - py)
        px, py = x, y
    return outline + xs + ys


def font():
    glyphs = [b"", box(100, 0, 500, 700)]  # .notdef (empty), the box
    glyf, offsets = b"", []
    for glyph in glyphs:
        offsets.append(len(glyf))
        glyf += glyph + b"\0" * (-len(glyph) % 4)
    offsets.append(len(glyf))
    loca = b"".join(struct.pack(">H", offset // 2) for offset in offsets)
    hmtx = struct.pack(">Hh", 600, 0) + struct.pack(">Hh", 600, 100)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, 1000,
                       0, 0, 0, 0, 500, 700, 0, 8, 2, 0, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 600, 0, 100, 500, 1, 0, 0,
                       0, 0, 0, 0, 0, len(glyphs))
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs), 4, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0)
    os2 = struct.pack(">HhHHHhhhhhhhhhhh", 1, 600, 400, 5, 0, 650, 600, 0, 75, 650, 600, 0, 350, 50, 300, 0)
    os2 += bytes([2, 0, 5, 3, 0, 0, 0, 0, 0, 0])  # PANOSE
    os2 += struct.pack(">IIII", 1, 0, 0, 0) + b"KALV"
    os2 += struct.pack(">HHHhhhHHII", 0x0040, 0x41, 0x7A, 800, -200, 0, 800, 200, 1, 0)

    # Character map, format 4: one segment per letter, all to the box.
    segments = [(c, c) for c in list(range(0x41, 0x5B)) + list(range(0x61, 0x7B))] + [(0xFFFF, 0xFFFF)]
    doubled = len(segments) * 2
    search = 2
    while search * 2 <= doubled:
        search *= 2
    ends = b"".join(struct.pack(">H", end) for _, end in segments)
    starts = b"".join(struct.pack(">H", start) for start, _ in segments)
    deltas = b"".join(struct.pack(">H", ((1 - start) if start != 0xFFFF else 1) & 0xFFFF) for start, _ in segments)
    body = struct.pack(">HHHH", doubled, search, (search // 2).bit_length() - 1, doubled - search)
    body += ends + b"\0\0" + starts + deltas + b"\0\0" * len(segments)
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + struct.pack(">HHH", 4, 6 + len(body), 0) + body

    names = {0: "Generated for the Kalvenstoke sample; free to use.", 1: FAMILY, 2: "Regular",
             3: FAMILY + " Regular 1.0", 4: FAMILY + " Regular", 5: "Version 1.0",
             6: FAMILY.replace(" ", "") + "-Regular"}
    records, strings = b"", b""
    for platform, encoding, language, codec in ((1, 0, 0, "mac_roman"), (3, 1, 0x409, "utf-16-be")):
        for number, text in sorted(names.items()):
            data = text.encode(codec)
            records += struct.pack(">HHHHHH", platform, encoding, language, number, len(data), len(strings))
            strings += data
    name = struct.pack(">HHH", 0, len(records) // 12, 6 + len(records)) + records + strings
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)

    tables = {b"OS/2": os2, b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx,
              b"loca": loca, b"maxp": maxp, b"name": name, b"post": post}
    tags = sorted(tables)
    selector = len(tags).bit_length() - 1
    data = struct.pack(">IHHHH", 0x00010000, len(tags), 16 * 2 ** selector, selector,
                       16 * len(tags) - 16 * 2 ** selector)
    offset = 12 + 16 * len(tags)
    directory, contents, headAt = b"", b"", 0
    for tag in tags:
        table = tables[tag]
        if tag == b"head":
            headAt = offset + len(contents)
        directory += struct.pack(">4sIII", tag, checksum(table), offset + len(contents), len(table))
        contents += table + b"\0" * (-len(table) % 4)
    data += directory + contents
    adjustment = (0xB1B0AFBA - checksum(data)) & 0xFFFFFFFF
    return data[:headAt + 8] + struct.pack(">I", adjustment) + data[headAt + 12:]


if __name__ == "__main__":
    for name, content in (("settings.reg", registration_script()), ("notes.ico", icon()),
                          ("notessans.ttf", font())):
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(content)
