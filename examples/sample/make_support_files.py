#!/usr/bin/env python3
"""Writes the support files of the sample beside this script:

- settings.reg, the registration script: a registry editor export (UTF-16LE
  with its byte-order mark and version line) of two keys, holding strings
  with escapes, a file reference, a directory property, a dword, binary,
  expandable and multi-string values and two default values;
- notes.ico, a 16x16 icon that the shortcuts show;
- notessans.ttf, a tiny TrueType font "Sample Notes Sans Regular" with one
  box glyph for the letters A-Z and a-z, which the package installs into
  the fonts folder;
- license.txt, the license agreement that the wizard shows, as plain text
  with CR LF line ends;
- firstrun.exe, the launch program that the Finish button of the wizard
  starts: a tiny 64-bit Windows program that writes its own command line
  into the file its command line names (the package names one in the
  temporary folder), so that a test can see that it ran. It is assembled
  from the source below with the GNU assembler (binutils).

The icon, the font and the program are made here from nothing, so they
carry no one else's licence. The files are kept in the repository; run this
only to make them again."""
import os
import struct
import subprocess
import tempfile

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


def license_text():
    lines = [
        "Sample Notes License Agreement",
        "",
        "1. Sample Notes is an example product of the Kalvenstoke sources. You may",
        "   install, copy and change it freely.",
        "2. It comes without any warranty: use it at your own risk.",
        "3. Section {3} keeps its braces, and C:\\Notes its backslash.",
        "",
        "Click \"I accept\" to go on.",
        "",
    ]
    return "\r\n".join(lines).encode("ascii")


# The launch program. The command line is the program's own name, quoted or
# not, then blanks, then the path of the file to write; the program writes
# the whole command line into that file and ends with status 0 (1 when the
# file cannot be made). Windows x64 calling convention: arguments in rcx,
# rdx, r8, r9, then on the stack above 32 bytes of shadow space.
LAUNCH_PROGRAM = r"""
    .intel_syntax noprefix
    .text
base:
    sub rsp, 0x48
    call [rip + GetCommandLineA_]
    mov rsi, rax
    mov rcx, rax
    cmp byte ptr [rcx], 0x22
    jne unquoted
    inc rcx
quoted:
    mov dl, [rcx]
    test dl, dl
    jz blanks
    inc rcx
    cmp dl, 0x22
    jne quoted
    jmp blanks
unquoted:
    mov dl, [rcx]
    test dl, dl
    jz blanks
    cmp dl, 0x20
    je blanks
    inc rcx
    jmp unquoted
blanks:
    cmp byte ptr [rcx], 0x20
    jne open
    inc rcx
    jmp blanks
open:                                   # CreateFileA(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, NORMAL, 0)
    mov edx, 0x40000000
    xor r8d, r8d
    xor r9d, r9d
    mov qword ptr [rsp + 0x20], 2
    mov qword ptr [rsp + 0x28], 0x80
    mov qword ptr [rsp + 0x30], 0
    call [rip + CreateFileA_]
    mov ecx, 1
    cmp rax, -1
    je finish
    mov rbx, rax
    mov rcx, rsi
    call [rip + lstrlenA_]
    mov rcx, rbx                        # WriteFile(file, command line, length, &written, 0)
    mov rdx, rsi
    mov r8d, eax
    lea r9, [rip + written]
    mov qword ptr [rsp + 0x20], 0
    call [rip + WriteFile_]
    mov rcx, rbx
    call [rip + CloseHandle_]
    xor ecx, ecx
finish:
    call [rip + ExitProcess_]
    .balign 8
imports:                                # one import descriptor and its terminator
    .long lookup - base + 0x1000, 0, 0, dll - base + 0x1000, addresses - base + 0x1000
    .long 0, 0, 0, 0, 0
lookup:
    .quad n1 - base + 0x1000, n2 - base + 0x1000, n3 - base + 0x1000
    .quad n4 - base + 0x1000, n5 - base + 0x1000, n6 - base + 0x1000, 0
addresses:                              # the loader writes the functions' addresses here
GetCommandLineA_: .quad n1 - base + 0x1000
CreateFileA_: .quad n2 - base + 0x1000
lstrlenA_: .quad n3 - base + 0x1000
WriteFile_: .quad n4 - base + 0x1000
CloseHandle_: .quad n5 - base + 0x1000
ExitProcess_: .quad n6 - base + 0x1000
    .quad 0
n1: .short 0
    .asciz "GetCommandLineA"
    .balign 2
n2: .short 0
    .asciz "CreateFileA"
    .balign 2
n3: .short 0
    .asciz "lstrlenA"
    .balign 2
n4: .short 0
    .asciz "WriteFile"
    .balign 2
n5: .short 0
    .asciz "CloseHandle"
    .balign 2
n6: .short 0
    .asciz "ExitProcess"
dll: .asciz "KERNEL32.dll"
    .balign 8
written: .quad 0
"""


def align(size, to):
    return (size + to - 1) // to * to


def launch_program():
    """The program above as a PE32+ image of one section at 0x1000, loaded at
    its fixed base (it has no relocations)."""
    with tempfile.TemporaryDirectory() as work:
        source, obj, text = (os.path.join(work, name) for name in ("launch.s", "launch.o", "launch.bin"))
        with open(source, "w") as out:
            out.write(LAUNCH_PROGRAM)
        subprocess.run(["as", "--64", "-o", obj, source], check=True)
        subprocess.run(["objcopy", "-O", "binary", "-j", ".text", obj, text], check=True)
        symbols = {}
        for line in subprocess.run(["nm", obj], check=True, capture_output=True, text=True).stdout.splitlines():
            value, _, name = line.split()
            symbols[name] = int(value, 16)
        with open(text, "rb") as code_file:
            code = code_file.read()
    section_rva, file_alignment = 0x1000, 0x200
    directories = [(0, 0)] * 16
    directories[1] = (section_rva + symbols["imports"], 40)  # import table
    directories[12] = (section_rva + symbols["addresses"], symbols["n1"] - symbols["addresses"])  # address table
    dos = b"MZ" + b"\0" * 0x3A + struct.pack("<I", 0x40)
    # x86-64; relocations stripped, executable, large addresses.
    coff = struct.pack("<HHIIIHH", 0x8664, 1, 0, 0, 0, 240, 0x23)
    optional = struct.pack("<HBBIIIII", 0x20B, 1, 0, align(len(code), file_alignment), 0, 0, section_rva, section_rva)
    optional += struct.pack("<QIIHHHHHHIIIIHHQQQQII", 0x140000000, 0x1000, file_alignment, 6, 0, 0, 0, 6, 0, 0,
                            section_rva + align(len(code), 0x1000), file_alignment, 0,
                            2,  # a windowed program: no console opens
                            0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    optional += b"".join(struct.pack("<II", *entry) for entry in directories)
    # Code, read, write and execute in one section.
    section = struct.pack("<8sIIIIIIHHI", b".text", len(code), section_rva, align(len(code), file_alignment),
                          file_alignment, 0, 0, 0, 0, 0xE0000060)
    headers = dos + b"PE\0\0" + coff + optional + section
    headers += b"\0" * (file_alignment - len(headers))
    return headers + code + b"\0" * (align(len(code), file_alignment) - len(code))


if __name__ == "__main__":
    for name, content in (("settings.reg", registration_script()), ("notes.ico", icon()),
                          ("notessans.ttf", font()), ("license.txt", license_text()),
                          ("firstrun.exe", launch_program())):
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(content)
