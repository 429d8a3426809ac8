#!/usr/bin/env python3
"""velkin started with a large temp.tmp: how long until its window shows, and what it costs.

For each size, a temp.tmp of that many MiB of code page 932 text (lines of Japanese, kana and
ASCII, as a diary or a log grows) is put beside a copy of velkin with text auto-save on, and
velkin is started on a private Xvfb (no sound server: the player stays idle). Prints the median
of several starts of:

  exec to window mapped     (MapNotify of its top-level window)
  unanswered after mapping  (the longest a _NET_WM_PING waited in the 1.5 s after the map)
  peak resident memory      (VmHWM)
  temp.tmp kept             (byte for byte after a SIGTERM close)

Used to choose the text box's size limit: the largest accepted text must show within about a
second. Usage: bench/large_text.py [--build DIR] [--runs 3] [--sizes 1 2 4 6 8 12 42]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import X, stop  # noqa: E402


def text_of(mib):
    line = "第{}行 日本語のテキスト、半角ｶﾅ and some ASCII words\r\n"
    out, size, i = [], 0, 0
    while size < mib * 1024 * 1024:
        b = line.format(i).encode("cp932")
        out.append(b)
        size += len(b)
        i += 1
    return b"".join(out)


def init_ini(path, directory):
    with open(path, "wb") as f:
        f.write(b'"*.mid"\r\n"*.txt"\r\n0,0,4935,4935\r\n""\r\n""\r\n""\r\n')
        f.write(b'"' + directory.encode() + b'"\r\n1,1,1\r\n1,2,0\r\n')
        f.write(b"#TRUE#\r\n" * 16 + b"#TRUE#,#TRUE#,#TRUE#\r\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--sizes", type=float, nargs="*", default=[1, 2, 4, 6, 8, 12, 42])
    args = ap.parse_args()
    tmp = tempfile.mkdtemp(prefix="velkin-large-text-")
    run_dir = os.path.join(tmp, "run")
    os.makedirs(run_dir, mode=0o700)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": tmp, "LANG": "C.UTF-8",
           "XDG_RUNTIME_DIR": run_dir, "PULSE_SERVER": "unix:" + run_dir + "/no-pulse",
           "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + run_dir + "/no-bus"}
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-noreset", "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=[w], stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        got = os.read(r, 16)
        if not got:
            sys.exit("Xvfb did not start")
        number += got
    os.close(r)
    env["DISPLAY"] = ":" + number.decode().strip()
    try:
        x = X(env["DISPLAY"])
        app = os.path.join(tmp, "app")
        os.makedirs(app)
        shutil.copy(os.path.join(args.build, "bin", "velkin"), os.path.join(app, "velkin"))
        print("| temp.tmp | characters | exec to window | unanswered after | peak memory | kept |")
        print("|---|---|---|---|---|---|")
        for mib in args.sizes:
            data = text_of(mib)
            chars = len(data.decode("cp932"))
            maps, waits, peaks, kept = [], [], [], True
            for _ in range(args.runs):
                init_ini(os.path.join(app, "init.ini"), app)
                with open(os.path.join(app, "temp.tmp"), "wb") as f:
                    f.write(data)
                x.drain()
                t0 = time.monotonic()
                proc = subprocess.Popen([os.path.join(app, "velkin")], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                t, win = x.wait_map(60)
                if t is not None:
                    maps.append(t - t0)
                    waits.append(x.longest_unanswered(win, 1.5))
                with open(f"/proc/{proc.pid}/status") as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            peaks.append(int(line.split()[1]) / 1024.0)
                stop(proc)
                with open(os.path.join(app, "temp.tmp"), "rb") as f:
                    kept = kept and f.read() == data
            med = lambda v, unit, k=1: f"{statistics.median(v) * k:.0f} {unit}" if v else "-"
            print(f"| {len(data) / 1048576:.1f} MiB | {chars} | {med(maps, 'ms', 1000)} | "
                  f"{med(waits, 'ms', 1000)} | {med(peaks, 'MiB')} | {'yes' if kept else 'no'} |",
                  flush=True)
    finally:
        stop(xvfb)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
