#!/usr/bin/env python3
"""Writes a synthetic product for the pipeline's benchmarks: its project
description document (product.xml), its source tree (src/) and its
registration script (settings.reg), into an output folder.

The default is the large product: 10,000 files of 1 KiB to 4 MiB, about
600 MB in all, half of them compressible text, in 250 directories nested
three deep; 1,000 components; 100 features nested three deep with 1,000
feature components; a registration script of 5,000 values in 500 keys;
shortcuts on 200 files; 20 custom dialogs of 10 controls; 5 fonts and 20
icons. The same arguments always give the same product.

  bench/make_product.py OUT [--files N] [--megabytes M] [--seed S]
"""
import argparse
import os
import random
import shutil
import uuid
from xml.sax.saxutils import escape, quoteattr

TOP = "Bench Product"
KIB, MIB = 1024, 1024 * 1024
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "sample")


def guid(rng):
    return "{" + str(uuid.UUID(int=rng.getrandbits(128), version=4)).upper() + "}"


def file_sizes(rng, count, total):
    """Sizes from 1 KiB to 4 MiB, many small and a few large, summing to
    about `total`: 1 KiB * 4096^(u^k), with k found by bisection."""
    draws = [rng.random() for _ in range(count)]
    low, high = 0.2, 50.0
    for _ in range(60):
        k = (low + high) / 2
        mean = sum(KIB * 4096 ** (u ** k) for u in draws)
        if mean > total:
            low = k
        else:
            high = k
    return [min(4 * MIB, max(KIB, int(KIB * 4096 ** (u ** k)))) for u in draws]


def directories():
    """250 directories three deep under the top one: 10, 4 in each, 5 in each
    of those; each as its path of names."""
    result = []
    for a in range(10):
        result.append((f"Part {a:02d}",))
        for b in range(4):
            result.append((f"Part {a:02d}", f"Group {b}"))
            for c in range(5):
                result.append((f"Part {a:02d}", f"Group {b}", f"Set {c}"))
    return result


def key(name):
    """The installer key the pipeline makes of a name: its spaces removed."""
    return name.replace(" ", "")


def write_wxs(out, codes, dirs, by_dir, component_of, component_guid, shortcut_files, icons, fonts,
              features, links, dialog_values):
    """Writes product.wxs: a WiX document of the same product for the
    WiX-based reference builder, with the same files in the same directory
    tree, the same components, features and feature links, registry values,
    shortcuts, icons and font files. It has no 8.3 short names, no Font
    table rows and no dialogs, which that builder does not take; the values
    that the custom dialogs store are written as the same registry values."""
    def attr(value):
        return quoteattr(str(value))

    def dir_id(d):
        return key("_".join(("SRC", TOP) + d)).upper()

    files_of = {}
    for d in dirs:
        for i, name, _ in by_dir[d]:
            files_of.setdefault(component_of[i], []).append((d, i, name))
    w = ['<?xml version="1.0" encoding="utf-8"?>',
         '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
         f'  <Product Id={attr(codes["product"])} Name="Bench Product" Version="1.0" Language="1033"'
         f' Manufacturer="Kalvenstoke Bench" UpgradeCode={attr(codes["upgrade"])}>',
         f'    <Package Id={attr(codes["package"])} Description="Bench Product" InstallerVersion="200"'
         ' Compressed="yes"/>',
         '    <Media Id="1" Cabinet="product.cab" EmbedCab="yes"/>']
    w += [f'    <Icon Id={attr(name)} SourceFile={attr(name)}/>' for name in icons]

    def component(name, d, pad):
        w.append(f'{pad}<Component Id={attr(key(name))} Guid={attr(component_guid[name])}>')
        entries = files_of.get(name, [])
        for n, (_, i, file_name) in enumerate(entries):
            source = os.path.join("src", TOP, *d, file_name)
            line = (f'{pad}  <File Id="File{i:05d}" Name={attr(file_name)} Source={attr(source)}'
                    + (' KeyPath="yes"' if n == 0 else ""))
            if i in shortcut_files:
                w.append(line + ">")
                w.append(f'{pad}    <Shortcut Id="Shortcut{i:05d}" Directory="ProgramGroup"'
                         f' Name={attr("Open " + file_name)} Description={attr("Open " + file_name)}'
                         f' Icon={attr(icons[i % len(icons)])}/>')
                w.append(f"{pad}  </File>")
            else:
                w.append(line + "/>")
        if not entries:
            w.append(f"{pad}  <CreateFolder/>")
        w.append(f"{pad}</Component>")

    components_in = {}
    for name in component_guid:
        if name in files_of:
            components_in.setdefault(files_of[name][0][0], []).append(name)
    # Components without files stay in their own directory, as in the
    # pipeline's document: "Component NNNN" is the k-th of directory NNNN // 4.
    for name in component_guid:
        if name not in files_of and name.startswith("Component "):
            components_in.setdefault(dirs[int(name.split()[1]) // 4], []).append(name)

    def write_dir(prefix, pad):
        for d in dirs:
            if len(d) != len(prefix) + 1 or d[:len(prefix)] != prefix:
                continue
            w.append(f'{pad}<Directory Id={attr(dir_id(d))} Name={attr(d[-1])}>')
            for name in sorted(components_in.get(d, [])):
                component(name, d, pad + "  ")
            write_dir(d, pad + "  ")
            w.append(f"{pad}</Directory>")

    w += ['    <Directory Id="TARGETDIR" Name="SourceDir">',
          '      <Directory Id="ProgramFilesFolder">',
          '        <Directory Id="INSTALLDIR" Name="Bench Product 1.0">']
    write_dir((), "          ")
    pad = "          "
    w.append(f'{pad}<Component Id="Settings" Guid={attr(component_guid["Settings"])}>')
    for k in range(500):
        w.append(f'{pad}  <RegistryKey Root="HKLM" Key="SOFTWARE\\Kalvenstoke Bench\\Key {k:03d}">')
        for v in range(10):
            if v % 3 == 0:
                w.append(f'{pad}    <RegistryValue Name="Value {v}" Type="integer" Value="{k * 10 + v}"/>')
            else:
                w.append(f'{pad}    <RegistryValue Name="Value {v}" Type="string" Value="text {k} {v} [ProductName]"/>')
        w.append(f"{pad}  </RegistryKey>")
    w.append(f"{pad}</Component>")
    w.append(f'{pad}<Component Id="DialogValues" Guid={attr(component_guid["Dialog Values"])}>')
    w.append(f'{pad}  <RegistryKey Root="HKCU" Key="SOFTWARE\\[Manufacturer]\\[ProductName]">')
    for name in dialog_values:
        w.append(f'{pad}    <RegistryValue Name="{name}" Type="string" Value="[KALVENSTOKE{name.upper()}]"/>')
    w.append(f"{pad}  </RegistryKey>")
    w.append(f"{pad}</Component>")
    w += ["        </Directory>", "      </Directory>",
          '      <Directory Id="ProgramMenuFolder">',
          '        <Directory Id="ProgramGroup" Name="Bench Product 1.0"/>',
          "      </Directory>",
          '      <Directory Id="FontsFolder">',
          f'        <Component Id="Font" Guid="{{{str(uuid.uuid5(uuid.NAMESPACE_URL, codes["product"] + "/Font")).upper()}}}">']
    for n, name in enumerate(fonts):
        w.append(f'          <File Id="Font{n}" Name={attr(name)} Source={attr(name)}'
                 + (' KeyPath="yes"/>' if n == 0 else "/>"))
    w += ["        </Component>", "      </Directory>", "    </Directory>"]

    def write_feature(name, pad):
        w.append(f'{pad}<Feature Id={attr(key(name))} Title={attr(name)} Level="1">')
        w.extend(f'{pad}  <ComponentRef Id={attr(key(c))}/>' for c in links.get(name, []))
        depth = name.count(".")
        for child in features:
            if child.startswith(name + ".") and child.count(".") == depth + 1:
                write_feature(child, pad + "  ")
        w.append(f"{pad}</Feature>")

    for name in features:
        if "." not in name:
            write_feature(name, "    ")
    w += ["  </Product>", "</Wix>"]
    with open(os.path.join(out, "product.wxs"), "w", encoding="utf-8") as f:
        f.write("\n".join(w) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--megabytes", type=float, default=600)
    parser.add_argument("--seed", type=int, default=13)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    out = os.path.abspath(args.out)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)

    dirs = directories()
    sizes = file_sizes(rng, args.files, args.megabytes * MIB)
    words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))))
             for _ in range(5000)]
    text = (" ".join(rng.choice(words) + ("\r\n" if rng.random() < 0.1 else "") for _ in range(400000))).encode()

    # Files: spread over the directories in turn, every other one text.
    by_dir = {d: [] for d in dirs}
    for i, size in enumerate(sizes):
        d = dirs[i % len(dirs)]
        name = f"file{i:05d}.{'txt' if i % 2 == 0 else 'bin'}"
        by_dir[d].append((i, name, size))
        folder = os.path.join(out, "src", TOP, *d)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            if i % 2 == 0:
                left, at = size, rng.randrange(len(text))
                while left > 0:
                    piece = text[at:at + left]
                    f.write(piece)
                    left -= len(piece)
                    at = 0
            else:
                f.write(rng.randbytes(size))

    # Four components per directory, the files shared among them.
    def key_text(d):
        return "_".join(("src", TOP) + d)
    components = []  # (name, directory key text)
    component_of = {}
    for n, d in enumerate(dirs):
        names = [f"Component {n * 4 + k:04d}" for k in range(4)]
        components += [(c, key_text(d)) for c in names]
        for j, (i, _, _) in enumerate(by_dir[d]):
            component_of[i] = names[j % 4]
    shortcut_files = set(range(0, args.files, max(1, args.files // 200)))
    shortcut_files = set(sorted(shortcut_files)[:200])
    icons = [f"icon{k:02d}.ico" for k in range(20)]
    fonts = [(f"benchfont{k}.ttf", f"BENCHF{k}.TTF") for k in range(5)]
    for name in icons:
        shutil.copy(os.path.join(SAMPLE, "notes.ico"), os.path.join(out, name))
    for name, _ in fonts:
        shutil.copy(os.path.join(SAMPLE, "notessans.ttf"), os.path.join(out, name))
    font_size = os.path.getsize(os.path.join(SAMPLE, "notessans.ttf"))

    # Registration script: 500 keys of 10 values each.
    with open(os.path.join(out, "settings.reg"), "w", newline="\r\n", encoding="latin-1") as reg:
        reg.write("REGEDIT4\n\n")
        for k in range(500):
            reg.write(f"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kalvenstoke Bench\\Key {k:03d}]\n")
            for v in range(10):
                if v % 3 == 0:
                    reg.write(f'"Value {v}"=dword:{k * 10 + v:08x}\n')
                else:
                    reg.write(f'"Value {v}"="text {k} {v} [ProductName]"\n')
            reg.write("\n")

    codes = {"product": guid(rng), "upgrade": guid(rng), "package": guid(rng)}
    x = ['<?xml version="1.0" encoding="UTF-8"?>', "<KALVENSTOKE>", "  <HEADER>",
         "    <NAME>Bench Product</NAME>", "    <VERSION>1.0</VERSION>",
         f"    <PRODUCTCODE>{codes['product']}</PRODUCTCODE>", "    <MANUFACTURER>Kalvenstoke Bench</MANUFACTURER>",
         f"    <UPGRADECODE>{codes['upgrade']}</UPGRADECODE>", "    <TITLE>Bench Product</TITLE>",
         f"    <PACKAGECODE>{codes['package']}</PACKAGECODE>", "  </HEADER>", "  <INSTALL>"]

    def write_dir(prefix, depth, indent):
        pad = "  " * indent
        for d in dirs:
            if len(d) != depth + 1 or d[:depth] != prefix:
                continue
            short = d[-1].replace(" ", "").upper()[:8]
            x.append(f"{pad}<DIRECTORY><NAME>{escape(d[-1])}</NAME><SHORTNAME>{short}</SHORTNAME>")
            for i, name, size in by_dir[d]:
                stem, ext = name.split(".")
                entry = (f"{pad}  <FILE><NAME>{name}</NAME><SHORTNAME>F{i:05d}.{ext.upper()}</SHORTNAME>"
                         f"<SIZE>{size}</SIZE><COMPONENT>{component_of[i]}</COMPONENT>")
                if i in shortcut_files:
                    entry += (f"<SHORTCUT>ProgramGroup</SHORTCUT><DESCRIPTION>Open {name}</DESCRIPTION>"
                              f"<ICON>{icons[i % len(icons)]}</ICON>")
                x.append(entry + "</FILE>")
            write_dir(d, depth + 1, indent + 1)
            x.append(f"{pad}</DIRECTORY>")

    x.append(f"    <DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>{TOP}</NAME><SHORTNAME>BENCHPRD</SHORTNAME>")
    write_dir((), 0, 3)
    x.append("    </DIRECTORY>")
    components.append(("Settings", f"src_{TOP}"))
    components.append(("Dialog Values", f"src_{TOP}"))
    component_guid = {}
    for name, directory in components:
        component_guid[name] = guid(rng)
        x.append(f"    <COMPONENT><NAME>{name}</NAME><DIRECTORY>{escape(directory)}</DIRECTORY>"
                 f"<GUID>{component_guid[name]}</GUID></COMPONENT>")
    # Features: 4 at the top, 4 under each, 5 under each of those.
    features = []
    for a in range(4):
        x.append(f"    <FEATURE><NAME>Feature {a}</NAME><TITLE>Feature {a}</TITLE><LEVEL>1</LEVEL>")
        features.append(f"Feature {a}")
        for b in range(4):
            x.append(f"      <FEATURE><NAME>Feature {a}.{b}</NAME><TITLE>Feature {a}.{b}</TITLE><LEVEL>1</LEVEL>")
            features.append(f"Feature {a}.{b}")
            for c in range(5):
                x.append(f"        <FEATURE><NAME>Feature {a}.{b}.{c}</NAME><TITLE>Feature {a}.{b}.{c}</TITLE>"
                         "<LEVEL>1</LEVEL></FEATURE>")
                features.append(f"Feature {a}.{b}.{c}")
            x.append("      </FEATURE>")
        x.append("    </FEATURE>")
    for n, (name, _) in enumerate(components):
        x.append(f"    <FEATURECOMPONENT><FEATURE>{features[n % len(features)]}</FEATURE>"
                 f"<COMPONENT>{name}</COMPONENT></FEATURECOMPONENT>")
    x.append("    <FEATURECOMPONENT><FEATURE>Feature 0</FEATURE><COMPONENT>Font</COMPONENT></FEATURECOMPONENT>")
    x.append("  </INSTALL>")
    x.append("  <SUPPORTFILES>")
    x.append("    <REGFILE><LOCALPATH>.</LOCALPATH><NAME>settings.reg</NAME><COMPONENT>Settings</COMPONENT></REGFILE>")
    for name in icons:
        x.append(f"    <ICON><LOCALPATH>.</LOCALPATH><NAME>{name}</NAME></ICON>")
    for name, short in fonts:
        x.append(f"    <FONT><LOCALPATH>.</LOCALPATH><NAME>{name}</NAME><SHORTNAME>{short}</SHORTNAME>"
                 f"<SIZE>{font_size}</SIZE></FONT>")
    x.append("  </SUPPORTFILES>")
    x.append("  <UI>")
    kinds = ["Text", "Edit", "CheckBox", "ComboBox", "RadioButtonGroup"]
    for d in range(20):
        x.append(f"    <DIALOG><NAME>Settings Page {d:02d}</NAME><HEADER>Settings {d}</HEADER>"
                 "<DESCRIPTION>Choose your settings.</DESCRIPTION><HCENTERING>50</HCENTERING>"
                 "<VCENTERING>50</VCENTERING><WIDTH>374</WIDTH><HEIGHT>270</HEIGHT>"
                 "<COMPONENT>Dialog Values</COMPONENT>")
        for c in range(10):
            kind = kinds[c % len(kinds)]
            control = f"      <CONTROL><NAME>Page{d:02d}Control{c}</NAME><TYPE>{kind}</TYPE><TEXT>value {c}</TEXT>"
            if kind in ("ComboBox", "RadioButtonGroup"):
                control += "".join(f"<LISTITEM><VALUE>v{k}</VALUE><DISPLAY>Choice {k}</DISPLAY></LISTITEM>"
                                   for k in range(3))
            x.append(control + "</CONTROL>")
        x.append("    </DIALOG>")
    x.append("    <DIALOGSEQUENCE><NAME>WelcomeDlg</NAME><NAME>SetupTypeDlg</NAME></DIALOGSEQUENCE>")
    x.append("  </UI>")
    x.append("</KALVENSTOKE>")
    with open(os.path.join(out, "product.xml"), "w", encoding="utf-8") as f:
        f.write("\n".join(x) + "\n")

    links = {}
    for n, (name, _) in enumerate(components):
        links.setdefault(features[n % len(features)], []).append(name)
    # The pipeline links the font files and the dialogs' values to the first
    # feature as well.
    links["Feature 0"] += ["Font", "Dialog Values"]
    dialog_values = [f"Page{d:02d}Control{c}" for d in range(20) for c in range(10)
                     if kinds[c % len(kinds)] != "Text"]
    write_wxs(out, codes, dirs, by_dir, component_of, component_guid, shortcut_files, icons,
              [name for name, _ in fonts], features, links, dialog_values)
    print(f"{out}/product.xml: {args.files} files, {sum(sizes) / MIB:.0f} MiB")


if __name__ == "__main__":
    main()
