#!/usr/bin/env python3
"""velkin with files that stall a player, as a user meets them, on a private Xvfb display and
PulseAudio null sink (bench/compare.py's):

  a MIDI file whose tempo is 1 us a quarter note, on repeat, for --seconds: processor share,
  the longest the window leaves a ping unanswered, then SIGTERM: time to exit, text saved;
  an MP3 playing, the sound server stopped (SIGSTOP), then SIGTERM: time to exit, text saved;
  a 0.5 s MIDI file with the undefined status F4 before its notes, on repeat, for --seconds:
  heard, and the processor share (GStreamer's parser alone loops on it at 100 %).

Usage: bench/stall.py [--build DIR] [--seconds 60]
"""

import argparse
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402


def instant_midi(path):
    """Forty notes at a tempo of 1 us a quarter note: the file lasts 40 us."""
    track = bytes.fromhex("00ff5103000001")
    for i in range(40):
        n = 60 + i % 12
        track += bytes([0, 0x90, n, 0x64, 0x83, 0x60, 0x80, n, 0])
    track += bytes.fromhex("00ff2f00")
    with open(path, "wb") as f:
        f.write(b"MThd" + bytes.fromhex("000000060000000101e0") + b"MTrk" +
                len(track).to_bytes(4, "big") + track)


def settings(bench):
    """Repeat on and text auto-save on; a text to keep."""
    compare.init_ini(bench.path("velkin", "init.ini"), bench.dirs[0], True)
    with open(bench.path("velkin", "init.ini"), "rb") as f:
        text = f.read().replace(b"#TRUE#,#FALSE#,#TRUE#", b"#TRUE#,#TRUE#,#TRUE#")
    with open(bench.path("velkin", "init.ini"), "wb") as f:
        f.write(text)
    with open(bench.path("velkin", "temp.tmp"), "wb") as f:
        f.write(b"typed text\r\n")
    os.utime(bench.path("velkin", "temp.tmp"), (0, 0))


def close(bench, proc):
    t0 = time.monotonic()
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None, False
    took = time.monotonic() - t0
    tmp = bench.path("velkin", "temp.tmp")
    saved = os.path.getmtime(tmp) > 0 and open(tmp, "rb").read() == b"typed text\r\n"
    return took, saved


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--seconds", type=float, default=60)
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    args.sizes = []
    args.wm = None
    bench = compare.Bench(args)
    try:
        instant_midi(bench.path("media", "instant.mid"))
        velkin = [bench.path("velkin", "velkin")]

        settings(bench)
        proc = subprocess.Popen(velkin + [bench.path("media", "instant.mid")], env=bench.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, win = bench.x.wait_map(15)
        time.sleep(1.0)
        c0, w0 = compare.cpu_seconds(proc.pid), time.monotonic()
        longest = bench.x.longest_unanswered(win, args.seconds, step=0.05) if win else None
        c1, w1 = compare.cpu_seconds(proc.pid), time.monotonic()
        took, saved = close(bench, proc)
        print(f"1-us-tempo MIDI on repeat for {w1 - w0:.0f} s: {(c1 - c0) / (w1 - w0) * 100:.1f} % of"
              f" a core; longest unanswered ping {longest * 1000:.0f} ms; SIGTERM to exit "
              f"{'-' if took is None else f'{took * 1000:.0f} ms'}; text saved: {saved}")

        with open(bench.path("media", "short.mid"), "rb") as f:
            smf = bytearray(f.read())
        smf[22:22] = b"\x00\xf4"
        smf[18:22] = (len(smf) - 22).to_bytes(4, "big")
        with open(bench.path("media", "short-f4.mid"), "wb") as f:
            f.write(smf)
        settings(bench)
        proc = subprocess.Popen(velkin + [bench.path("media", "short-f4.mid")], env=bench.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        t = bench.monitor.first_onset_after(time.monotonic() - 1, 15)
        time.sleep(1.0)
        c0, w0 = compare.cpu_seconds(proc.pid), time.monotonic()
        time.sleep(args.seconds)
        c1, w1 = compare.cpu_seconds(proc.pid), time.monotonic()
        with bench.monitor.lock:
            last = bench.monitor.last_sound
        gap = bench.monitor.longest_gap(w0, w1)
        close(bench, proc)
        print(f"0.5 s MIDI file with F4 before its notes on repeat for {w1 - w0:.0f} s: heard: "
              f"{t is not None}, last heard {max(0.0, w1 - last) * 1000:.0f} ms before the end, "
              f"longest silence {gap * 1000:.0f} ms; {(c1 - c0) / (w1 - w0) * 100:.1f} % of a core")

        settings(bench)
        proc = subprocess.Popen(velkin + [bench.path("media", "tone.mp3")], env=bench.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        t = bench.monitor.first_onset_after(time.monotonic() - 1, 15)
        time.sleep(0.5)
        pulse = bench.procs[1]
        pulse.send_signal(signal.SIGSTOP)
        took, saved = close(bench, proc)
        pulse.send_signal(signal.SIGCONT)
        print(f"sound server stopped while an MP3 plays (heard: {t is not None}): SIGTERM to exit "
              f"{'-' if took is None else f'{took * 1000:.0f} ms'}; text saved: {saved}")
    finally:
        bench.close()


if __name__ == "__main__":
    main()
