#!/usr/bin/env python3
"""How often velkin's window thread wakes while it has nothing to do, on a private Xvfb display,
PulseAudio null sink (bench/compare.py's) and session bus, so that its media keys' service is
published: the voluntary context switches of the main thread over --seconds, after a settling
while. With --baseline DIR a second build runs beside it over the same seconds.

Usage: bench/idle_wakeups.py [--build DIR] [--baseline DIR] [--seconds 60]
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402


def switches(pid):
    with open(f"/proc/{pid}/task/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return None


def published(env):
    names = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return names.count(b"org.mpris.MediaPlayer2.velkin")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--baseline")
    ap.add_argument("--seconds", type=float, default=60)
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    args.sizes = []
    args.wm = None
    bench = compare.Bench(args)
    bus = None
    procs = []
    try:
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=bench.env, stdout=subprocess.PIPE,
                             check=True).stdout.decode().split()
        bench.env["DBUS_SESSION_BUS_ADDRESS"], bus = out[0], int(out[1])
        builds = [("velkin", args.build)] + ([("baseline", args.baseline)] if args.baseline else [])
        for label, build in builds:
            home = bench.path("app-" + label)
            os.makedirs(home)
            shutil.copy(os.path.join(build, "bin", "velkin"), home)
            module = os.path.join(build, "lib", "velkin", "libvelkin_engine.so")
            if os.path.exists(module):
                shutil.copy(module, home)
            compare.init_ini(os.path.join(home, "init.ini"), bench.dirs[0], True)
            procs.append((label, subprocess.Popen([os.path.join(home, "velkin")], env=bench.env,
                                                  stdout=subprocess.DEVNULL,
                                                  stderr=subprocess.DEVNULL)))
        time.sleep(5)  # the window up, the bus name taken, the player warmed
        print(f"velkin names on the bus: {published(bench.env)}")
        first = {label: switches(p.pid) for label, p in procs}
        time.sleep(args.seconds)
        for label, p in procs:
            n = switches(p.pid) - first[label]
            print(f"{label} ({dict(builds)[label]}): {n} wake-ups of the window thread in "
                  f"{args.seconds:.0f} s idle ({n / args.seconds:.2f} a second)")
    finally:
        for _, p in procs:
            compare.stop(p)
        if bus:
            os.kill(bus, 15)
        bench.close()


if __name__ == "__main__":
    main()
