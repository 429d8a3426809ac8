#!/usr/bin/env python3
"""velkin driven over its media controls, beside Audacious driven over its own remote.

bench/compare.py's set-up (private Xvfb, PulseAudio null sink) with a private session bus:

  resume     a 30 s tone played, paused for --pause s (6), then played again: the sound
             server's streams of the program while paused (pactl list short sink-inputs)
             and Play to the first sound on the null sink's monitor. velkin over MPRIS
             Pause/Play, Audacious with `audacious --pause` / `--play`.
  openuri    RSS 1.5 s after the first sound of one MP3, then after --files (500) other
             MP3s opened one after another (MPRIS OpenUri; Audacious: `audacious FILE`),
             each given --every s (0.05) and the last 2 s.
  soundfont  --midis (50) MIDI files opened one after another in velkin (OpenUri) and
             played as a list by gst-play-1.0: SoundFonts loaded, as FluidSynth's own log
             (GST_DEBUG=fluiddec:5, "loaded soundfont file") counts them.

Usage: bench/session.py [--build DIR] [--runs 5] [--only resume openuri soundfont]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402
import wakeups  # noqa: E402

MPRIS = "org.mpris.MediaPlayer2"


def mpris(env, method, *args):
    subprocess.run(["dbus-send", "--session", "--type=method_call", "--dest=" + MPRIS + ".velkin",
                    "/org/mpris/MediaPlayer2", MPRIS + ".Player." + method, *args], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def wait_name(env, name, timeout=15):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()
        if name in out:
            return True
        time.sleep(0.05)
    return False


def sink_inputs(env):
    out = subprocess.run(["pactl", "list", "short", "sink-inputs"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()
    return len([l for l in out.splitlines() if l.strip()])


def audacious_remote(env, *args):
    subprocess.run(["audacious", *args], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=10, check=False)


def resume(bench, program, pause_s):
    out = {}

    def after(proc, win, t0, _):
        first = bench.monitor.first_onset_after(t0, 15)
        if first is None:
            return
        if program == "velkin":
            wait_name(bench.env, MPRIS + ".velkin")
        time.sleep(max(0.0, first + 1.0 - time.monotonic()))
        out["playing streams"] = sink_inputs(bench.env)
        if program == "velkin":
            mpris(bench.env, "Pause")
        else:
            audacious_remote(bench.env, "--pause")
        time.sleep(pause_s)
        out["paused streams"] = sink_inputs(bench.env)
        bench.monitor.wait_quiet(0.2)
        t = time.monotonic()
        if program == "velkin":
            mpris(bench.env, "Play")
        else:
            audacious_remote(bench.env, "--play")
        heard = bench.monitor.first_onset_after(t, 10)
        if heard is not None:
            out["resume"] = heard - t

    bench.launch(program, "long.mp3", after=after)
    return out


def rss_kib(pid):
    return (compare.rss_mib(pid) or 0) * 1024


def openuri(bench, program, files, every):
    out = {}

    def after(proc, win, t0, _):
        first = bench.monitor.first_onset_after(t0, 15)
        if first is None:
            return
        if program == "velkin":
            wait_name(bench.env, MPRIS + ".velkin")
        time.sleep(max(0.0, first + 1.5 - time.monotonic()))
        out["rss one"] = compare.rss_mib(proc.pid)
        for i in range(files):
            f = bench.path("many", f"song{i:04d}.mp3")
            if program == "velkin":
                mpris(bench.env, "OpenUri", "string:file://" + f)
            else:
                audacious_remote(bench.env, f)
            time.sleep(every)
        time.sleep(2.0)
        out["rss many"] = compare.rss_mib(proc.pid)

    bench.launch(program, "tone.mp3", after=after)
    return out


def soundfont_loads(bench, program, midis):
    env = dict(bench.env, GST_DEBUG="fluiddec:5", GST_DEBUG_NO_COLOR="1")
    log = bench.path(f"{program}-fluid.log")
    names = [bench.path("midis", f"tune{i:02d}.mid") for i in range(midis)]
    with open(log, "wb") as err:
        if program == "gst-play":
            subprocess.run(["gst-play-1.0", "--no-interactive", "-q", *names], env=env,
                           stdout=subprocess.DEVNULL, stderr=err, timeout=600, check=False)
        else:
            init = bench.path("velkin", "init.ini")
            compare.init_ini(init, bench.dirs[0], False)
            proc = subprocess.Popen([bench.path("velkin", "velkin"), names[0]], env=env,
                                    stdout=subprocess.DEVNULL, stderr=err)
            try:
                wait_name(env, MPRIS + ".velkin")
                for n in names[1:]:
                    time.sleep(0.3)
                    mpris(env, "OpenUri", "string:file://" + n)
                time.sleep(1.0)
            finally:
                compare.stop(proc)
    with open(log, "rb") as f:
        return {"loads": sum(1 for line in f if b"loaded soundfont file" in line)}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--pause", type=float, default=6.0)
    ap.add_argument("--files", type=int, default=500)
    ap.add_argument("--every", type=float, default=0.05)
    ap.add_argument("--midis", type=int, default=50)
    ap.add_argument("--only", nargs="*", default=["resume", "openuri", "soundfont"])
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    args.wm, args.sizes = None, []
    for tool in ("Xvfb", "pulseaudio", "pactl", "dbus-daemon", "dbus-send", "audacious",
                 "gst-play-1.0"):
        if not shutil.which(tool):
            sys.exit(f"session: {tool} is missing")
    bench = compare.Bench(args)
    bus = wakeups.session_bus(bench.env, bench.path("run"))
    bench.procs.insert(0, bus)
    try:
        compare.tone_wav(bench.path("media", "long.wav"), 30.0)
        compare.encode_mp3(bench.path("media", "long.wav"), bench.path("media", "long.mp3"))
        os.makedirs(bench.path("many"))
        os.makedirs(bench.path("midis"))
        for i in range(args.files):
            os.link(bench.path("media", "short.mp3"), bench.path("many", f"song{i:04d}.mp3"))
        for i in range(args.midis):
            os.link(bench.path("media", "short.mid"), bench.path("midis", f"tune{i:02d}.mid"))
        results = {}
        cases = {}
        if "resume" in args.only:
            for p in ("velkin", "audacious"):
                cases[f"resume {p}"] = lambda p=p: resume(bench, p, args.pause)
        if "openuri" in args.only:
            for p in ("velkin", "audacious"):
                cases[f"openuri {p}"] = lambda p=p: openuri(bench, p, args.files, args.every)
        for r in range(args.runs):
            for name, case in cases.items():
                results.setdefault(name, []).append(case())
                print(name, results[name][-1], file=sys.stderr)
        if "soundfont" in args.only:
            for p in ("velkin", "gst-play"):
                results[f"soundfont {p}"] = [soundfont_loads(bench, p, args.midis)]
                print(p, results[f"soundfont {p}"], file=sys.stderr)
    finally:
        bench.close()

    def med(name, key):
        vals = [r[key] for r in results.get(name, []) if r.get(key) is not None]
        return statistics.median(vals) if vals else None

    f = lambda v, unit="": "-" if v is None else f"{v:.1f}{unit}"
    print(f"\nMedians of {args.runs} runs (Xvfb, PulseAudio null sink, a session bus).\n")
    print("| measurement | velkin | peer |")
    print("|---|---|---|")
    for key, what in (("playing streams", "sound server streams while playing"),
                      ("paused streams", f"streams after {args.pause:g} s paused")):
        print(f"| {what} | {f(med('resume velkin', key))} | Audacious {f(med('resume audacious', key))} |")
    ms = lambda v: "-" if v is None else f"{v * 1000:.0f} ms"
    print(f"| Play after {args.pause:g} s paused to the first sound | {ms(med('resume velkin', 'resume'))} "
          f"| Audacious {ms(med('resume audacious', 'resume'))} |")
    for key, what in (("rss one", "RSS, one MP3 playing"),
                      ("rss many", f"RSS after {args.files} MP3s opened one after another")):
        print(f"| {what} | {f(med('openuri velkin', key), ' MiB')} | "
              f"Audacious {f(med('openuri audacious', key), ' MiB')} |")
    print(f"| SoundFonts loaded for {args.midis} MIDI files opened one after another | "
          f"{f(med('soundfont velkin', 'loads'))} | gst-play-1.0 {f(med('soundfont gst-play', 'loads'))} |")


if __name__ == "__main__":
    main()
