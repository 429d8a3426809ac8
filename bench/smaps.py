#!/usr/bin/env python3
"""Where the resident memory of a program playing an MP3 lies, by kind of mapping.

On compare.py's private Xvfb and PulseAudio null sink, each program is started twice on the
same MP3 (the first start warms the caches); 1.5 s after the second one's first sound, its
/proc/PID/smaps is summed by group: Qt's libraries and plug-ins, GStreamer's libraries and
plug-ins, GLib, ICU, fonts, the C and C++ runtimes, the heap ([heap] and the threads' malloc
arenas, "anon"), and so on. Rss is what VmRSS counts.

Usage: bench/smaps.py [--build DIR] [--files N] [velkin audacious "audacious qt" bare "bare play"]
"""

import argparse
import collections
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402


def group(name):
    base = os.path.basename(name)
    rules = (
        (lambda: not name, "anon (malloc arenas, stacks)"),
        (lambda: name == "[heap]", "heap"),
        (lambda: name.startswith("["), "kernel"),
        (lambda: "/qt6/plugins/" in name or "/qt5/plugins/" in name, "Qt plug-ins"),
        (lambda: base.startswith(("libQt6", "libQt5")), "Qt libraries"),
        (lambda: "gstreamer-1.0/" in name, "GStreamer plug-ins"),
        (lambda: base.startswith("libgst"), "GStreamer libraries"),
        (lambda: base.startswith(("libgtk", "libgdk", "librsvg", "libcairo", "libpango",
                                  "libatk", "libpixman")), "GTK, cairo, pango, librsvg"),
        (lambda: base.startswith("libicu"), "ICU"),
        (lambda: re.search(r"\.(ttf|otf|ttc|pcf)", base), "font files"),
        (lambda: base.startswith(("libglib", "libgobject", "libgio", "libgmodule")), "GLib"),
        (lambda: base.startswith(("libGL", "libEGL", "libOpenGL")), "GL dispatch"),
        (lambda: base.startswith(("libxcb", "libX", "libxkb")), "X libraries"),
        (lambda: base.startswith(("libstdc++", "libc.so", "libm.so", "ld-linux", "libgcc")),
         "C and C++ runtimes"),
        (lambda: base.startswith(("libharfbuzz", "libfreetype", "libfontconfig")),
         "harfbuzz, freetype, fontconfig"),
        (lambda: "pulse" in name, "PulseAudio client"),
        (lambda: "fontconfig" in name or name.endswith(".cache"), "caches"),
        (lambda: ".so" in base, "other libraries"),
    )
    for test, label in rules:
        if test():
            return label
    return "the program and other files"


def smaps(pid):
    by_file = collections.Counter()
    current = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                parts = line.split(None, 5)
                current = parts[5].strip() if len(parts) > 5 else ""
            elif line.startswith("Rss:"):
                by_file[current] += int(line.split()[1])
    return by_file


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--files", type=int, default=0, help="also the N biggest files of each")
    ap.add_argument("programs", nargs="*", default=["velkin", "audacious"])
    args = ap.parse_args()
    bench = compare.Bench(argparse.Namespace(build=os.path.abspath(args.build), sizes=[],
                                             wm=None))
    found = {}
    try:
        for program in args.programs:
            for warm in (True, False):
                def after(proc, win, t0, out, program=program, warm=warm):
                    if not warm and "rss" in out:
                        found[program] = (out["rss"], smaps(proc.pid))
                sound = program != "bare"
                bench.launch(program, "tone.mp3", sound=sound, memory=True, after=after)
    finally:
        bench.close()
    groups = {p: collections.Counter() for p in found}
    for p, (_, by_file) in found.items():
        for name, kb in by_file.items():
            groups[p][group(name)] += kb
    names = sorted({g for c in groups.values() for g in c},
                   key=lambda g: -max(c[g] for c in groups.values()))
    print("| MiB resident | " + " | ".join(found) + " |")
    print("|---|" + "---|" * len(found))
    print("| VmRSS | " + " | ".join(f"{rss:.1f}" for rss, _ in found.values()) + " |")
    for g in names:
        print(f"| {g} | " + " | ".join(f"{groups[p][g] / 1024:.2f}" for p in found) + " |")
    for p, (_, by_file) in found.items():
        if args.files:
            print(f"\n{p}, the {args.files} biggest:")
            for name, kb in by_file.most_common(args.files):
                print(f"  {kb / 1024:6.2f} {re.sub(r'/tmp/velkin-bench-[^/]+/', '', name) or '(anonymous)'}")


if __name__ == "__main__":
    main()
