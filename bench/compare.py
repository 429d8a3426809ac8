#!/usr/bin/env python3
"""velkin side by side with the players a user would pick instead, as a user feels it.

Runs every program interleaved, several times, on a private Xvfb display and a private
PulseAudio server whose only sound card is a null sink, and prints the medians:

  exec to window mapped      (MapNotify of the program's top-level window on the root)
  exec to first sound        (first non-silent sample on the null sink's monitor, recorded)
  resident memory            (VmRSS 1.5 s after the first sound)
  a large start directory    (velkin's start against `ls` and `ls -f` of the same directory,
                              and how long F5 leaves the window unanswering)
  repeat gap                 (the longest silence at the joins of a 2 s tone on repeat, WAV and
                              MP3, velkin and Audacious with its repeat on)
  many passes                (processor share and VmRSS over N passes of a 0.5 s file on repeat:
                              MIDI in velkin, MP3 in velkin and Audacious)

With --wm NAME (fluxbox, openbox, awesome, ...) a window manager runs on the display: the
window figure is then the map of the manager's frame, as the user sees the window appear.
With --managers fluxbox,openbox,none only the start to the window is measured, under each
manager in turn on a display of its own ("none": no manager), velkin and the bare window
interleaved on each. Audacious runs its GTK window (Debian's default); the case
"audacious qt mp3" runs its Qt 5 window (-Q) beside. With --before DIR, the velkin of another
build (a change's "before") runs beside in each of velkin's cases left, in the same rounds,
and a table of both follows.

Usage: bench/compare.py [--build DIR] [--before DIR] [--runs 9] [--passes 1000] [--quick] [--wm NAME]
                        [--managers NAME,NAME,...]
"""

import argparse
import array
import ctypes
import ctypes.util
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import wave

RATE = 44100
LOUD = 300  # of 32767: well above the null sink's silence, well below any tone we play

# ---------------------------------------------------------------------------------------
# Fixtures


def tone_wav(path, seconds, gap=0.0, freq=440.0):
    """A sine tone from the first sample on, then `gap` seconds of silence."""
    import math

    n, g = int(seconds * RATE), int(gap * RATE)
    frames = array.array("h", (int(12000 * math.sin(2 * math.pi * freq * i / RATE)) for i in range(n)))
    frames.extend([0] * g)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames.tobytes())


def encode_mp3(wav, mp3):
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + wav, "!", "wavparse", "!",
                    "audioconvert", "!", "lamemp3enc", "!", "filesink", "location=" + mp3],
                   check=True)


def midi_file(path, seconds):
    """A Standard MIDI File whose first note starts at tick 0 (960 ticks a second)."""

    def vlq(v):
        out = [v & 0x7F]
        while v := v >> 7:
            out.insert(0, 0x80 | (v & 0x7F))
        return bytes(out)

    # A long name keeps the file over 200 bytes, so no reset-file warning comes up.
    name = b"Bench Tune, a generated file for the start-up comparison of velkin"
    note = b"A note that keeps even a file of one note over those 200 bytes." * 2
    track = (b"\x00\xff\x03" + bytes([len(name)]) + name + b"\x00\xff\x01" + bytes([len(note)]) +
             note + b"\x00\xff\x51\x03\x07\xa1\x20" + b"\x00\xc0\x00")
    notes = max(1, int(seconds * 2))
    for i in range(notes):
        track += b"\x00\x90" + bytes([60 + i % 12, 110])
        track += vlq(480) + b"\x80" + bytes([60 + i % 12, 0])
    track += b"\x00\xff\x2f\x00"
    data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track))
    with open(path, "wb") as f:
        f.write(data + track)


def init_ini(path, start_dir, repeat):
    """velkin's settings: the start directory and the repeat switch; the rest defaults."""
    media = "*.mid;*.midi;*.rmi;*.mp3;*.mpg;*.mpeg;*.wav;*.avi;*.wma;*.asf;*.asx;*.aif;*.au;*.snd"
    text = "*.txt;*.doc;*.hed;*.htm;*.html;*.dat;*.mml;*.url;*.lst;*.csv;*.log;*.bak"
    lines = [f'"{media}"', f'"{text}"', "0,0,4935,4935", '""', '""', '""', f'"{start_dir}"',
             f"{1 if repeat else 0},1,1", "1,2,0"] + ["#TRUE#"] * 16 + ["#TRUE#,#FALSE#,#TRUE#"]
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())


def audacious_repeat(home, repeat):
    """Audacious' own repeat switch, in its configuration file."""
    path = os.path.join(home, ".config", "audacious", "config")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    lines = open(path).read().splitlines() if os.path.exists(path) else []
    lines = [l for l in lines if not l.startswith("repeat=")]
    if "[audacious]" not in lines:
        lines = ["[audacious]"] + lines
    lines.insert(lines.index("[audacious]") + 1, f"repeat={'TRUE' if repeat else 'FALSE'}")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return None


# ---------------------------------------------------------------------------------------
# The null sink's monitor


class Monitor:
    """Records the null sink's monitor and timestamps each sound onset on the monotonic clock."""

    def __init__(self, env):
        self.proc = subprocess.Popen(
            ["parec", "-d", "null.monitor", "--raw", "--format=s16le", f"--rate={RATE}",
             "--channels=1", "--latency-msec=5"], stdout=subprocess.PIPE, env=env)
        self.lock = threading.Condition()
        self.onsets = []  # times a sound began after at least 30 ms of silence
        self.gaps = []  # (time, seconds) of every silence of a block or more between sounds
        self.last_sound = 0.0
        self.quiet_from = None
        self.started = False
        threading.Thread(target=self._read, daemon=True).start()
        with self.lock:
            self.lock.wait_for(lambda: self.started, 10)

    def _read(self):
        fd = self.proc.stdout.fileno()
        rest = b""
        while True:
            chunk = os.read(fd, 2048)
            now = time.monotonic()
            if not chunk:
                return
            chunk = rest + chunk
            cut = len(chunk) & ~1
            rest = chunk[cut:]
            samples = array.array("h", chunk[:cut])
            n = len(samples)
            with self.lock:
                self.started = True
                for i in range(0, n, 32):  # 0.7 ms steps
                    block = samples[i:i + 32]
                    t = now - (n - i) / RATE
                    if max(block) > LOUD or -min(block) > LOUD:
                        if t - self.last_sound > 0.030:
                            self.onsets.append(t)
                        if self.quiet_from is not None:
                            self.gaps.append((t, t - self.quiet_from))
                            self.quiet_from = None
                        self.last_sound = t
                    elif self.quiet_from is None:
                        self.quiet_from = t
                self.lock.notify_all()

    def wait_quiet(self, seconds=0.3, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self.lock:
                if time.monotonic() - self.last_sound > seconds:
                    return True
            time.sleep(0.02)
        return False

    def first_onset_after(self, t0, timeout):
        with self.lock:
            self.lock.wait_for(lambda: any(t > t0 for t in self.onsets), timeout)
            later = [t for t in self.onsets if t > t0]
            return later[0] if later else None

    def longest_gap(self, t0, t1):
        """The longest silence between two sounds heard from t0 to t1, in seconds."""
        with self.lock:
            return max([g for t, g in self.gaps if t0 < t <= t1], default=0.0)

    def onsets_after(self, t0):
        with self.lock:
            return sum(1 for t in self.onsets if t > t0)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


# ---------------------------------------------------------------------------------------
# X: window maps, keys and pings through Xlib


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("xclient", XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


MAP_NOTIFY, CLIENT_MESSAGE = 19, 33
STRUCTURE_NOTIFY, SUBSTRUCTURE_NOTIFY = 1 << 17, 1 << 19


class X:
    def __init__(self, display):
        self.x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        self.xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst"))
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(XEvent)]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = x.XDefaultRootWindow(self.dpy)
        self.wm_protocols = x.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        self.net_wm_ping = x.XInternAtom(self.dpy, b"_NET_WM_PING", 0)
        # Map notifications of top-level windows, and the answers to pings (sent to the root
        # with the structure-notify mask).
        x.XSelectInput(self.dpy, self.root, SUBSTRUCTURE_NOTIFY | STRUCTURE_NOTIFY)
        x.XFlush(self.dpy)
        self.fd = x.XConnectionNumber(self.dpy)
        self.pongs = {}

    def _events(self, timeout):
        """Yields (time, event) as they come until timeout."""
        import select

        end = time.monotonic() + timeout
        ev = XEvent()
        while True:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, ctypes.byref(ev))
                now = time.monotonic()
                if ev.type == CLIENT_MESSAGE and ev.xclient.l[0] == self.net_wm_ping:
                    self.pongs[ev.xclient.l[1]] = now
                yield now, ev
            left = end - time.monotonic()
            if left <= 0:
                return
            select.select([self.fd], [], [], min(left, 0.05))

    def drain(self):
        for _ in self._events(0):
            pass

    def wait_map(self, timeout, framed=False):
        # A manager's frame may be override-redirect itself (fluxbox's is).
        for now, ev in self._events(timeout):
            if ev.type == MAP_NOTIFY and (framed or not ev.xmap.override_redirect):
                return now, ev.xmap.window
        return None, None

    def key(self, window, keysym):
        self.x.XSetInputFocus(self.dpy, window, 2, 0)
        code = self.x.XKeysymToKeycode(self.dpy, keysym)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x.XFlush(self.dpy)

    def ping(self, window, serial):
        ev = XEvent()
        ev.xclient.type = CLIENT_MESSAGE
        ev.xclient.window = window
        ev.xclient.message_type = self.wm_protocols
        ev.xclient.format = 32
        ev.xclient.l[0] = self.net_wm_ping
        ev.xclient.l[1] = serial
        ev.xclient.l[2] = window
        self.x.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(ev))
        self.x.XFlush(self.dpy)

    def longest_unanswered(self, window, seconds, step=0.005, between=None, backlog=2.0):
        """Pings the window every `step` for `seconds`; the longest a ping waited for its answer.
        `between(now)` runs before each ping; a window that falls behind gets `backlog` seconds
        to answer the pings it holds."""
        self.pongs.clear()
        sent = {}
        end = time.monotonic() + seconds
        serial = 1
        while time.monotonic() < end:
            if between:
                between(time.monotonic())
            sent[serial] = time.monotonic()
            self.ping(window, serial)
            serial += 1
            for _ in self._events(step):
                pass
        for _ in self._events(backlog):
            if all(s in self.pongs for s in sent):
                break
        waits = [self.pongs.get(s, end + backlog) - t for s, t in sent.items()]
        return max(waits)


# ---------------------------------------------------------------------------------------
# Running one program


def rss_mib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return None


def start_xvfb(env):
    """An Xvfb on a display it picks itself, env's DISPLAY; the scripts' twin is
    tests/support/xserver.sh."""
    # Xvfb tells its display number on a pipe once it listens.
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-noreset", "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=[w], stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    with os.fdopen(r, "rb", buffering=0) as told:
        while not number.endswith(b"\n"):
            got = told.read(16)
            if not got:
                stop(xvfb)
                raise RuntimeError("Xvfb did not start")
            number += got
    env["DISPLAY"] = ":" + number.decode().strip()
    return xvfb


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Bench:
    def __init__(self, args):
        self.args = args
        self.tmp = tempfile.mkdtemp(prefix="velkin-bench-")
        self.procs = []
        run = os.path.join(self.tmp, "run")
        home = os.path.join(self.tmp, "home")
        os.makedirs(run, mode=0o700)
        os.makedirs(home)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                    "XDG_RUNTIME_DIR": run, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "LANG": "C.UTF-8", "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + run + "/no-bus"}
        self.procs.append(start_xvfb(self.env))
        if args.wm:
            wm = subprocess.Popen([args.wm], env=self.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
            self.procs.append(wm)
            for _ in range(100):
                if b"window id" in subprocess.run(
                        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout:
                    break
                time.sleep(0.1)
            else:
                raise RuntimeError(f"{args.wm} did not start")
        pulse = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--load=module-null-sink", "--load=module-native-protocol-unix"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(pulse)
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("PulseAudio did not start")
        self.monitor = Monitor(self.env)
        self.x = X(self.env["DISPLAY"])
        self.make_fixtures()

    def close(self):
        self.monitor.close()
        for p in reversed(self.procs):
            stop(p)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def make_fixtures(self):
        media = self.path("media")
        os.makedirs(media)
        tone_wav(self.path("media", "tone.wav"), 6.0)
        encode_mp3(self.path("media", "tone.wav"), self.path("media", "tone.mp3"))
        midi_file(self.path("media", "tune.mid"), 6.0)
        tone_wav(self.path("media", "loop.wav"), 2.0)
        encode_mp3(self.path("media", "loop.wav"), self.path("media", "loop.mp3"))
        tone_wav(self.path("media", "short.wav"), 0.5)
        encode_mp3(self.path("media", "short.wav"), self.path("media", "short.mp3"))
        midi_file(self.path("media", "short.mid"), 0.5)
        # The same tune with the undefined status F4 before its notes: velkin plays a mended copy.
        with open(self.path("media", "tune.mid"), "rb") as f:
            smf = bytearray(f.read())
        smf[22:22] = b"\x00\xf4"
        smf[18:22] = struct.pack(">I", len(smf) - 22)
        with open(self.path("media", "tune-f4.mid"), "wb") as f:
            f.write(smf)
        # velkin runs from a directory of its own, which holds its init.ini.
        os.makedirs(self.path("velkin"))
        shutil.copy(os.path.join(self.args.build, "bin", "velkin"), self.path("velkin", "velkin"))
        if getattr(self.args, "before", None):
            os.makedirs(self.path("velkin-before"))
            shutil.copy(os.path.join(self.args.before, "bin", "velkin"),
                        self.path("velkin-before", "velkin"))
        self.dirs = {0: self.path("dir0")}
        os.makedirs(self.dirs[0])
        for n in self.args.sizes:
            d = self.path(f"dir{n}")
            os.makedirs(d)
            for i in range(n):
                ext = ("mid", "mp3", "txt", "dat")[i % 4]
                open(os.path.join(d, f"song{i:06d}.{ext}"), "wb").close()
            self.dirs[n] = d

    def command(self, program, file=None):
        f = [self.path("media", file)] if file else []
        if program == "velkin":
            return [self.path("velkin", "velkin")] + f
        if program == "velkin before":
            return [self.path("velkin-before", "velkin")] + f
        if program == "quorvel":
            return [os.path.join(self.args.build, "bin", "quorvel")]
        if program == "bare":
            return [os.path.join(self.args.build, "bin", "bare_window")]
        if program == "bare text":
            return [os.path.join(self.args.build, "bin", "bare_window"), "--text"]
        if program == "bare play":
            return [os.path.join(self.args.build, "bin", "bare_window"), "--play"] + f
        if program == "audacious":
            return ["audacious"] + f  # its GTK window, Debian's default
        if program == "audacious qt":
            return ["audacious", "-Q"] + f  # its Qt 5 window
        if program == "gst-play":
            return ["gst-play-1.0", "--no-interactive", "-q"] + f
        if program == "paplay":
            return ["paplay"] + f
        raise ValueError(program)

    def launch(self, program, file=None, window=True, sound=False, memory=False,
               start_dir=0, repeat=False, after=None):
        """One start of a program; returns a dict of the figures asked for (seconds, MiB)."""
        if program in ("velkin", "velkin before"):
            folder = "velkin" if program == "velkin" else "velkin-before"
            init_ini(self.path(folder, "init.ini"), self.dirs[start_dir], repeat)
        if program in ("audacious", "audacious qt"):
            audacious_repeat(self.env["HOME"], repeat)
        self.monitor.wait_quiet()
        self.x.drain()
        out = {}
        t0 = time.monotonic()
        proc = subprocess.Popen(self.command(program, file), env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            win = None
            if window:
                t, win = self.x.wait_map(15, framed=bool(self.args.wm))
                if t is not None:
                    out["window"] = t - t0
            if sound:
                t = self.monitor.first_onset_after(t0, 15)
                if t is not None:
                    out["sound"] = t - t0
                    if memory:
                        time.sleep(max(0.0, t + 1.5 - time.monotonic()))
                        out["rss"] = rss_mib(proc.pid)
            elif memory:
                time.sleep(1.5)
                out["rss"] = rss_mib(proc.pid)
            if after:
                after(proc, win, t0, out)
        finally:
            stop(proc)
        return out

    def timed(self, argv):
        t0 = time.monotonic()
        subprocess.run(argv, env=self.env, stdout=subprocess.DEVNULL, check=True)
        return time.monotonic() - t0


# ---------------------------------------------------------------------------------------


def f5_freeze(bench):
    def after(proc, win, t0, out):
        if win is None:
            return
        time.sleep(0.8)  # let start-up settle
        bench.x.key(win, 0xFFC2)  # F5
        out["f5"] = bench.x.longest_unanswered(win, 1.5)

    return after


def repeat_gap(bench, seconds, joins=3):
    """After the first sound, the longest silence over `joins` joins of a pass of `seconds`."""

    def after(proc, win, t0, out):
        first = bench.monitor.first_onset_after(t0, 15)
        if first is None:
            return
        end = first + joins * seconds + seconds / 2
        time.sleep(max(0.0, end - time.monotonic()))
        out["gap"] = bench.monitor.longest_gap(first + 0.05, end)

    return after


def many_passes(bench, program, file, seconds, passes):
    """A file of `seconds` on repeat: RSS after the first pass and after `passes`, and the
    processor share in between."""
    out = {}

    def after(proc, win, t0, _):
        first = bench.monitor.first_onset_after(t0, 15)
        if first is None:
            return
        time.sleep(max(0.0, first + seconds * 1.5 - time.monotonic()))
        out["rss first"], c0, w0 = rss_mib(proc.pid), cpu_seconds(proc.pid), time.monotonic()
        time.sleep(max(0.0, first + passes * seconds - time.monotonic()))
        out["rss last"], c1, w1 = rss_mib(proc.pid), cpu_seconds(proc.pid), time.monotonic()
        if c0 is not None and c1 is not None:
            out["cpu"] = (c1 - c0) / (w1 - w0)

    bench.launch(program, file, repeat=True, after=after)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--before", help="another build whose velkin runs beside, interleaved, in "
                    "the cases of velkin's start, first sounds and memory (a change's before "
                    "and after in one run)")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--passes", type=int, default=1000)
    ap.add_argument("--sizes", type=int, nargs="*", default=[1000, 10000, 100000])
    ap.add_argument("--quick", action="store_true", help="3 runs, 100 passes")
    ap.add_argument("-v", "--verbose", action="store_true", help="print every figure")
    ap.add_argument("--only", nargs="*", help="run only the cases whose names start so")
    ap.add_argument("--wm", help="a window manager to run on the display (fluxbox, ...)")
    ap.add_argument("--managers", help="the start to the window alone, under each of these "
                    "managers (comma-separated; none: no manager)")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    if args.before:
        args.before = os.path.abspath(args.before)
    if args.quick:
        args.runs, args.passes = 3, 100
    for tool in ("Xvfb", "pulseaudio", "parec", "pactl", "paplay", "gst-play-1.0", "audacious",
                 "gst-launch-1.0"):
        if not shutil.which(tool):
            sys.exit(f"compare: {tool} is missing (scripts/packages.txt lists it)")

    if args.managers:
        return under_managers(args)
    bench = Bench(args)
    try:
        run(bench, args)
    finally:
        bench.close()


def interleaved(cases, args):
    """Each case once to warm up, then runs rounds with the order rotated; its figures."""
    # One warm-up round: caches (fonts, GStreamer's registry, Audacious' first config).
    for name, case in cases.items():
        case()
    results = {name: [] for name in cases}
    names = list(cases)
    for r in range(args.runs if names else 0):
        order = names[r % len(names):] + names[:r % len(names)]  # rotate: no fixed neighbours
        for name in order:
            results[name].append(cases[name]())
            if args.verbose:
                print(name, results[name][-1], file=sys.stderr)
        print(f"run {r + 1}/{args.runs} done", file=sys.stderr)
    return results


def under_managers(args):
    rows = []
    for manager in args.managers.split(","):
        one = argparse.Namespace(**vars(args))
        one.wm, one.sizes = (None if manager in ("", "none") else manager), []
        bench = Bench(one)
        try:
            results = interleaved({"bare": lambda: bench.launch("bare"),
                                   "velkin": lambda: bench.launch("velkin")}, args)
        finally:
            bench.close()
        rows.append((manager or "none", med(results, "bare", "window"),
                     med(results, "velkin", "window")))
    ms = lambda v: "-" if v is None else f"{v * 1000:.0f} ms"
    print(f"\nMedians of {args.runs} interleaved runs a manager (Xvfb).\n")
    print("| start to window, no file | bare Qt window | velkin | goal | velkin's ratio |")
    print("|---|---|---|---|---|")
    for manager, bare, velkin in rows:
        r = "-" if bare is None or velkin is None else f"{velkin / bare:.2f}"
        print(f"| {manager} | {ms(bare)} | {ms(velkin)} | ≤ 1.5 × bare | {r} |")


def run(bench, args):
    def velkin_cases(program, prefix=""):
        return {
            prefix + "velkin": lambda: bench.launch(program),
            prefix + "velkin mp3": lambda: bench.launch(program, "tone.mp3", sound=True,
                                                        memory=True),
            prefix + "velkin mid": lambda: bench.launch(program, "tune.mid", sound=True,
                                                        memory=True),
            prefix + "velkin f4 mid": lambda: bench.launch(program, "tune-f4.mid", sound=True),
        }

    cases = {
        "bare": lambda: bench.launch("bare"),
        "bare text": lambda: bench.launch("bare text"),
        "bare play mp3": lambda: bench.launch("bare play", "tone.mp3", sound=True, memory=True),
        "quorvel": lambda: bench.launch("quorvel"),
        **velkin_cases("velkin"),
        "audacious": lambda: bench.launch("audacious"),
        "audacious mp3": lambda: bench.launch("audacious", "tone.mp3", sound=True, memory=True),
        "audacious qt mp3": lambda: bench.launch("audacious qt", "tone.mp3", sound=True,
                                                 memory=True),
        # paplay (libsndfile) stops an MP3 early here: it plays the same tone as WAV.
        "paplay mp3": lambda: bench.launch("paplay", "tone.wav", window=False, sound=True,
                                           memory=True),
        "gst-play mp3": lambda: bench.launch("gst-play", "tone.mp3", window=False, sound=True,
                                             memory=True),
        "gst-play mid": lambda: bench.launch("gst-play", "tune.mid", window=False, sound=True,
                                             memory=True),
    }
    for kind in ("wav", "mp3"):
        for program in ("velkin", "audacious"):
            cases[f"{program} repeat {kind}"] = (
                lambda p=program, k=kind: bench.launch(p, "loop." + k, repeat=True,
                                                       after=repeat_gap(bench, 2.0)))
    for n in args.sizes:
        cases[f"velkin dir{n}"] = (lambda n=n: bench.launch("velkin", start_dir=n,
                                                            after=f5_freeze(bench)))
        cases[f"ls {n}"] = lambda n=n: {"time": bench.timed(["ls", bench.dirs[n]])}
        cases[f"ls -f {n}"] = lambda n=n: {"time": bench.timed(["ls", "-f", bench.dirs[n]])}

    if args.only:
        # A name ending in "=" is taken whole: "velkin=" is the plain start alone.
        cases = {k: v for k, v in cases.items()
                 if any(k == o[:-1] if o.endswith("=") else k.startswith(o) for o in args.only)}
    if args.before:
        # The other build beside each of velkin's own cases that is left.
        cases.update({k: v for k, v in velkin_cases("velkin before", "before ").items()
                      if k[len("before "):] in cases})
    results = interleaved(cases, args)

    passes = {}
    if args.passes:
        for program, file in (("velkin", "short.mid"), ("velkin", "short.mp3"),
                              ("audacious", "short.mp3")):
            passes[(program, file)] = many_passes(bench, program, file, 0.5, args.passes)
            print(f"{args.passes} passes of {file} in {program} done", file=sys.stderr)
    report(results, args, passes)


def med(results, name, key):
    vals = [r[key] for r in results.get(name, []) if r.get(key) is not None]
    return statistics.median(vals) if vals else None


def report(results, args, passes):
    ms = lambda v: "-" if v is None else f"{v * 1000:.0f} ms"
    mib = lambda v: "-" if v is None else f"{v:.1f} MiB"
    ratio = lambda a, b: "-" if a is None or b is None or b == 0 else f"{a / b:.2f}"

    def row(what, floor, velkin, audacious, gst, goal, r):
        print(f"| {what} | {floor} | {velkin} | {audacious} | {gst} | {goal} | {r} |")

    print(f"\nMedians of {args.runs} interleaved runs (Xvfb, PulseAudio null sink).\n")
    print("| measurement | floor | velkin | Audacious | gst-play-1.0 | goal | velkin's ratio |")
    print("|---|---|---|---|---|---|---|")
    bare = med(results, "bare", "window")
    v0, v1 = med(results, "velkin", "window"), med(results, "velkin mp3", "window")
    row("start to window, no file", "bare Qt window " + ms(bare), ms(v0),
        ms(med(results, "audacious", "window")), "-", "≤ 1.3 × bare", ratio(v0, bare))
    text = med(results, "bare text", "window")
    row("start to window, no file", "bare Qt window with a line of text " + ms(text), ms(v0),
        "-", "-", "-", ratio(v0, text))
    q0 = med(results, "quorvel", "window")
    row("quorvel: start to window, no disc", "bare Qt window " + ms(bare), ms(q0), "-", "-",
        "≤ 1.5 × bare", ratio(q0, bare))
    row("start to window, an MP3 on the command line", ms(bare), ms(v1),
        ms(med(results, "audacious mp3", "window")), "-", "≤ 1.5 × bare", ratio(v1, bare))
    bp = med(results, "bare play mp3", "window")
    row("start to window, an MP3 on the command line", "bare Qt window with a playbin " + ms(bp),
        ms(v1), "-", "-", "≤ 1.0 × bare with a playbin", ratio(v1, bp))
    vs, au = med(results, "velkin mp3", "sound"), med(results, "audacious mp3", "sound")
    bs = med(results, "bare play mp3", "sound")
    row("start to first sound, the MP3", "bare Qt window with a playbin " + ms(bs), ms(vs), ms(au),
        "-", "≤ 0.5 × Audacious", f"{ratio(vs, au)}; {ratio(vs, bs)} of the bare playbin")
    row("start to first sound, the MP3", "`paplay` (its WAV) " + ms(med(results, "paplay mp3", "sound")),
        ms(vs), ms(au), ms(med(results, "gst-play mp3", "sound")), "≤ 1.0 × Audacious",
        ratio(vs, au))
    aq = med(results, "audacious qt mp3", "sound")
    row("start to first sound, the MP3", "-", ms(vs), f"{ms(aq)} (its Qt 5 window, `-Q`)", "-",
        "-", ratio(vs, aq))
    vm, gm = med(results, "velkin mid", "sound"), med(results, "gst-play mid", "sound")
    row("start to first sound, a MIDI file", "-", ms(vm), "-", ms(gm), "≤ 1.0 × gst-play-1.0",
        ratio(vm, gm))
    vf = med(results, "velkin f4 mid", "sound")
    row("start to first sound, the MIDI file with F4 before its notes (a mended copy)", "-",
        ms(vf), "-", "-", "≤ 1.0 × gst-play-1.0's of the sound file", ratio(vf, gm))
    vr, ar = med(results, "velkin mp3", "rss"), med(results, "audacious mp3", "rss")
    row("resident memory while playing the MP3", "bare Qt window with a playbin " +
        mib(med(results, "bare play mp3", "rss")), mib(vr), mib(ar), "-", "≤ 1.0 × Audacious",
        ratio(vr, ar))
    row("resident memory while playing the MP3", "`paplay` (its WAV) " + mib(med(results, "paplay mp3", "rss")),
        mib(vr), mib(ar), mib(med(results, "gst-play mp3", "rss")), "≤ 1.3 × Audacious",
        ratio(vr, ar))
    aqr = med(results, "audacious qt mp3", "rss")
    row("resident memory while playing the MP3", "-", mib(vr), f"{mib(aqr)} (its Qt 5 window, `-Q`)",
        "-", "-", ratio(vr, aqr))
    row("resident memory while playing the MIDI file", "-", mib(med(results, "velkin mid", "rss")),
        "-", mib(med(results, "gst-play mid", "rss")), "-", "-")
    for n in args.sizes:
        base = med(results, "velkin", "window")
        start = med(results, f"velkin dir{n}", "window")
        cost = None if start is None or base is None else max(0.0, start - base)
        ls, lsf = med(results, f"ls {n}", "time"), med(results, f"ls -f {n}", "time")
        f5 = med(results, f"velkin dir{n}", "f5")
        row(f"{n} files in the start directory, cost over an empty one; F5 (window unanswering)",
            f"`ls` {ms(ls)}, `ls -f` {ms(lsf)}", f"{ms(cost)}; F5 {ms(f5)}", "-", "-",
            "≤ 1.5 × `ls`, ≤ 3 × `ls -f`",
            f"{ratio(cost, ls)} / {ratio(cost, lsf)}; F5 {ratio(f5, ls)} / {ratio(f5, lsf)}")
    for kind, goal in (("wav", "0 ms"), ("mp3", "≤ Audacious")):
        vg = med(results, f"velkin repeat {kind}", "gap")
        ag = med(results, f"audacious repeat {kind}", "gap")
        row(f"repeat: longest silence at the joins of a 2 s {kind.upper()} tone", "0 ms", ms(vg),
            ms(ag), "-", goal, ratio(vg, ag))

    def cost(figures):
        if not figures or figures.get("rss first") is None or figures.get("rss last") is None:
            return "-"
        share = figures.get("cpu")
        grew = figures["rss last"] - figures["rss first"]
        return (f"{'-' if share is None else f'{share * 100:.1f} %'} of a core, RSS "
                f"{grew:+.2f} MiB ({mib(figures['rss first'])} to {mib(figures['rss last'])})")

    if args.before:
        print(f"\n`--before` {args.before} beside {args.build}, the same rounds:\n")
        print("| measurement | before | after | after / before |")
        print("|---|---|---|---|")
        for case, key, what, show in (
                ("velkin", "window", "start to window, no file", ms),
                ("velkin mp3", "window", "start to window, an MP3", ms),
                ("velkin mp3", "sound", "start to first sound, the MP3", ms),
                ("velkin mp3", "rss", "resident memory playing the MP3", mib),
                ("velkin mid", "sound", "start to first sound, a MIDI file", ms),
                ("velkin mid", "rss", "resident memory playing the MIDI file", mib),
                ("velkin f4 mid", "sound", "start to first sound, the mended MIDI file", ms)):
            if case in results:
                b, a = med(results, "before " + case, key), med(results, case, key)
                print(f"| {what} | {show(b)} | {show(a)} | {ratio(a, b)} |")

    if passes:
        row(f"{args.passes} passes of a 0.5 s MIDI file on repeat", "-",
            cost(passes.get(("velkin", "short.mid"))), "-", "-", "RSS flat within 1 MiB", "-")
        row(f"{args.passes} passes of a 0.5 s MP3 on repeat", "-",
            cost(passes.get(("velkin", "short.mp3"))), cost(passes.get(("audacious", "short.mp3"))),
            "-", "RSS flat within 1 MiB", "-")


if __name__ == "__main__":
    main()
