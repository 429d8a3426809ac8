#!/usr/bin/env python3
"""How often a program's window thread wakes while nothing happens, beside its peers.

On a private Xvfb display with openbox, a private PulseAudio null sink and a private session
bus (bench/compare.py's set-up and a dbus-daemon of its own), counts the context switches of
each program's main thread (voluntary and not, /proc/PID/task/PID/status) over --seconds:

  velkin idle        no file, the window shown
  velkin playing     an MP3 (lamemp3enc's default VBR, no length header) that outlasts the
                     count by 20 s, the window shown
  velkin minimized   the same, the window minimized (xdotool windowminimize)
  velkin minimized, CBR  the same tone as a constant-bitrate MP3: its length is known from the
                     start, where the other's parser refines its estimate (and tells) as it plays
  gst-play-1.0       the same MP3, its main thread (the peer)
  bare Qt window     an empty Qt window idle (the floor)

Each thread's count starts --settle s (3) after the program shows its window (or starts to
sound), so start-up is left out; velkin's caret blinks for its first 10 s. Prints wake-ups a
second of each. --only NAME... runs the cases whose names start so.
Usage: bench/wakeups.py [--build DIR] [--seconds 60] [--settle 3] [--only velkin]
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402


def switches(pid, tid=None):
    try:
        with open(f"/proc/{pid}/task/{tid or pid}/status") as f:
            n = 0
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    n += int(line.split()[1])
            return n
    except OSError:
        return None


def session_bus(env, run_dir):
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                            "--address=unix:path=" + os.path.join(run_dir, "bus")],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
    return bus


def measure(bench, argv, seconds, settle, minimize=False, window=True):
    bench.x.drain()
    proc = subprocess.Popen(argv, env=bench.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        if window:
            t, win = bench.x.wait_map(30, framed=True)
            if t is None:
                return None
        if minimize:
            time.sleep(1.0)
            wid = subprocess.run(["xdotool", "search", "--pid", str(proc.pid), "--name", "Velkin"],
                                 env=bench.env, stdout=subprocess.PIPE, text=True).stdout.split()
            for w in wid:
                subprocess.run(["xdotool", "windowminimize", w], env=bench.env)
        time.sleep(settle)
        before = switches(proc.pid)
        time.sleep(seconds)
        after = switches(proc.pid)
        if before is None or after is None or proc.poll() is not None:
            return None
        return (after - before) / seconds
    finally:
        compare.stop(proc)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--settle", type=float, default=3)
    ap.add_argument("--only", nargs="*")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    args.wm, args.sizes = "openbox", []
    for tool in ("Xvfb", "openbox", "pulseaudio", "dbus-daemon", "xdotool", "gst-play-1.0"):
        if not shutil.which(tool):
            sys.exit(f"wakeups: {tool} is missing (scripts/packages.txt lists it)")
    bench = compare.Bench(args)
    bus = session_bus(bench.env, bench.path("run"))
    try:
        # Its end (and gst-play-1.0's exit) must not fall inside the count: that is not idle.
        compare.tone_wav(bench.path("media", "long.wav"), args.settle + args.seconds + 20)
        compare.encode_mp3(bench.path("media", "long.wav"), bench.path("media", "long.mp3"))
        mp3 = bench.path("media", "long.mp3")
        cbr = bench.path("media", "long-cbr.mp3")
        subprocess.run(["gst-launch-1.0", "-q", "filesrc",
                        "location=" + bench.path("media", "long.wav"), "!", "wavparse", "!",
                        "audioconvert", "!", "lamemp3enc", "target=bitrate", "cbr=true",
                        "bitrate=128", "!", "filesink", "location=" + cbr], check=True)
        velkin = bench.path("velkin", "velkin")
        compare.init_ini(bench.path("velkin", "init.ini"), bench.dirs[0], False)
        cases = [
            ("velkin idle", [velkin], {}),
            ("velkin playing", [velkin, mp3], {}),
            ("velkin minimized", [velkin, mp3], {"minimize": True}),
            ("velkin minimized, CBR", [velkin, cbr], {"minimize": True}),
            ("gst-play-1.0 playing", ["gst-play-1.0", "--no-interactive", "-q", mp3],
             {"window": False}),
            ("bare Qt window", [os.path.join(args.build, "bin", "bare_window")], {}),
        ]
        print(f"| main thread, {args.seconds:.0f} s | wake-ups a second |")
        print("|---|---|")
        for name, argv, kw in cases:
            if args.only and not any(name.startswith(o) for o in args.only):
                continue
            if not shutil.which(argv[0]):
                print(f"| {name} | not built |")
                continue
            r = measure(bench, argv, args.seconds, args.settle, **kw)
            print(f"| {name} | {'-' if r is None else f'{r:.2f}'} |", flush=True)
    finally:
        compare.stop(bus)
        bench.close()


if __name__ == "__main__":
    main()
