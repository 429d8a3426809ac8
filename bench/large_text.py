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

With --typing, typing instead: for each size, --chars characters at one every --every ms are
typed (XTest keys) at the start of the text, with text auto-save on, while the window is
pinged every 5 ms from the first key until 3 s after the last (so the running save's writes
fall inside); prints the longest a ping waited, the time from SIGTERM to the end and whether
temp.tmp then holds the typed text and the whole old text. mousepad (when installed) gets the
same text as UTF-8 and the same keys beside it, the peer a user would type in instead.
Usage: bench/large_text.py --typing [--sizes 8] [--chars 300] [--every 30]
"""

import argparse
import ctypes
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import X, start_xvfb, stop  # noqa: E402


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


def click(x, px, py):
    """A left click at a place of the screen, through XTest."""
    t = x.xtst
    t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_ulong]
    t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
    t.XTestFakeMotionEvent(x.dpy, -1, px, py, 0)
    t.XTestFakeButtonEvent(x.dpy, 1, 1, 0)
    t.XTestFakeButtonEvent(x.dpy, 1, 0, 0)
    x.x.XFlush(x.dpy)


def typed_text(chars):
    return "".join("abcdefghijklmnopqrstuvwxyz"[i % 26] for i in range(chars))


def type_and_ping(x, win, text, every, tail=3.0, step=0.005):
    """Types text a key every `every` s while pinging every `step` s; the longest wait."""
    t0 = time.monotonic()
    keys = [(t0 + 0.2 + i * every, ch) for i, ch in enumerate(text)]
    k = 0

    def type_due(now):
        nonlocal k
        while k < len(keys) and keys[k][0] <= now:
            code = x.x.XKeysymToKeycode(x.dpy, ord(keys[k][1]))
            x.xtst.XTestFakeKeyEvent(x.dpy, code, 1, 0)
            x.xtst.XTestFakeKeyEvent(x.dpy, code, 0, 0)
            k += 1

    # A frozen window answers its backlog late: wait for it (a minute at most).
    return x.longest_unanswered(win, keys[-1][0] + tail - t0, step, between=type_due,
                                backlog=60.0)


def typing(args, env, x, tmp):
    app = os.path.join(tmp, "app")
    os.makedirs(app, exist_ok=True)
    shutil.copy(os.path.join(args.build, "bin", "velkin"), os.path.join(app, "velkin"))
    module = os.path.join(args.build, "lib", "velkin", "libvelkin_engine.so")
    if os.path.exists(module):  # builds before the engine was linked in
        shutil.copy(module, app)
    mousepad = shutil.which("mousepad")
    typed = typed_text(args.chars)
    print(f"| text | program | longest unanswered | SIGTERM to end | saved whole |")
    print("|---|---|---|---|---|")
    for mib in args.sizes:
        data = text_of(mib)
        for program in ["velkin"] + (["mousepad"] if mousepad else []):
            waits, closes, whole = [], [], True
            for _ in range(args.runs):
                if program == "velkin":
                    init_ini(os.path.join(app, "init.ini"), app)
                    target = os.path.join(app, "temp.tmp")
                    with open(target, "wb") as f:
                        f.write(data)
                    argv = [os.path.join(app, "velkin")]
                    want = typed.encode("cp932") + data
                else:
                    target = os.path.join(tmp, "text.txt")
                    with open(target, "wb") as f:
                        f.write(data.decode("cp932").encode("utf-8"))
                    argv = [mousepad, "--disable-server", target]
                    want = None  # mousepad saves only when asked
                x.drain()
                proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                t, win = x.wait_map(60)
                if t is None:
                    stop(proc)
                    continue
                time.sleep(1.5)  # laid out and idle
                # velkin's text box lies under its menu and toolbar (a 329-pixel window).
                x.x.XSetInputFocus(x.dpy, win, 2, 0)
                if program == "velkin":
                    click(x, 100, 75)
                # The caret to the start of the text: Ctrl+Home.
                ctrl, home = (x.x.XKeysymToKeycode(x.dpy, k) for k in (0xFFE3, 0xFF50))
                for code, down in ((ctrl, 1), (home, 1), (home, 0), (ctrl, 0)):
                    x.xtst.XTestFakeKeyEvent(x.dpy, code, down, 0)
                x.x.XFlush(x.dpy)
                waits.append(type_and_ping(x, win, typed, args.every / 1000.0))
                t0 = time.monotonic()
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(120)
                    closes.append(time.monotonic() - t0)
                except subprocess.TimeoutExpired:
                    stop(proc)
                if want is not None:
                    with open(target, "rb") as f:
                        whole = whole and f.read() == want
            med = lambda v, k=1000: f"{statistics.median(v) * k:.1f} ms" if v else "-"
            print(f"| {len(data) / 1048576:.1f} MiB | {program} | {med(waits)} | {med(closes)} | "
                  f"{('yes' if whole else 'no') if program == 'velkin' else '-'} |", flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--sizes", type=float, nargs="*", default=None)
    ap.add_argument("--typing", action="store_true")
    ap.add_argument("--chars", type=int, default=300)
    ap.add_argument("--every", type=float, default=30, help="ms between keys")
    args = ap.parse_args()
    if args.sizes is None:
        args.sizes = [8] if args.typing else [1, 2, 4, 6, 8, 12, 42]
    tmp = tempfile.mkdtemp(prefix="velkin-large-text-")
    run_dir = os.path.join(tmp, "run")
    os.makedirs(run_dir, mode=0o700)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": tmp, "LANG": "C.UTF-8",
           "XDG_RUNTIME_DIR": run_dir, "PULSE_SERVER": "unix:" + run_dir + "/no-pulse",
           "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + run_dir + "/no-bus"}
    xvfb = start_xvfb(env)
    try:
        x = X(env["DISPLAY"])
        if args.typing:
            typing(args, env, x, tmp)
            return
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
