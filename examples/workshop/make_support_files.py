#!/usr/bin/env python3
"""Writes the support files of the workshop example beside this script:

- settings.reg, the registration script, an 8-bit REGEDIT4 export: the
  product's key with a file reference, a folder property and a dword, a key
  that an earlier version left and that the install deletes, and a value it
  deletes;
- license.rtf, the license agreement as RTF, which the wizard shows as it is;
- draw.ico, drawsans.ttf and welcome.exe: the icon, the font and the launch
  program, made by the sample's script (examples/sample/make_support_files.py)
  from nothing; welcome.exe notes its command line in the file it names;
- files/Harbour Draw/bin/drawsync.exe, the service, cross-built from
  drawsync.c.

The files are kept in the repository; run this only to make them again
(the launch program needs the GNU assembler, binutils; the service
mingw-w64)."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "sample"))
import make_support_files as sample  # noqa: E402


def registration_script():
    lines = [
        "REGEDIT4",
        "",
        r"[HKEY_LOCAL_MACHINE\SOFTWARE\Kalvenstoke Examples\Harbour Draw]",
        '@="Harbour Draw"',
        '"Program"="[#draw.cmd]"',
        '"Converter"="[#convert.cmd]"',
        '"InstallFolder"="[EXAMPLES_WORKSHOP_FILES_HARBOURDRAW]"',
        '"Charts"=dword:00000003',
        '"OldSetting"=-',
        "",
        r"[HKEY_CURRENT_USER\Software\Kalvenstoke Examples\Harbour Draw\Canvas]",
        '"Grid"=dword:00000001',
        '"Units"="metres"',
        "",
        r"[-HKEY_CURRENT_USER\Software\Kalvenstoke Examples\Harbour Draw 1.0]",
        "",
    ]
    return "\r\n".join(lines).encode("latin-1")


def license_rtf():
    return (r"{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\f0\fs20"
            r"{\b Harbour Draw licence agreement}\par\par "
            r"Harbour Draw is an example product of Kalvenstoke. You may install it, "
            r"draw with it and remove it.\par\par "
            r"It comes with no warranty.\par}").encode("ascii")


def service_program(path):
    subprocess.run(["x86_64-w64-mingw32-gcc", "-O2", "-s", "-Wl,--no-insert-timestamp", "-o", path, os.path.join(HERE, "drawsync.c")], check=True)


if __name__ == "__main__":
    for name, content in (("settings.reg", registration_script()), ("license.rtf", license_rtf()),
                          ("draw.ico", sample.icon()), ("drawsans.ttf", sample.font()),
                          ("welcome.exe", sample.launch_program())):
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(content)
    service_program(os.path.join(HERE, "files", "Harbour Draw", "bin", "drawsync.exe"))
