#!/usr/bin/env python3
"""Cold start of the program against a plain Qt program, under Xvfb.

Makes a database of 1,000 hosts, copies `orvelle` and `qt_plain_start` into a
temporary folder with it (each reads the database beside its executable),
runs both alternately five times from the first statement of main to the
"first paint after N ms" line, and prints the medians, their ratio and the
program's resident memory after its first round.

  bench/ui_cold_start.py BUILD_DIR   (a Release build with -DORVELLE_BENCH=ON)

With --once (the tests' run of it: bench/CMakeLists.txt) each program
starts once on Qt's offscreen platform, without Xvfb, and must report its
first paint; the times mean nothing there.

  bench/ui_cold_start.py --once BUILD_DIR
"""

import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5
HOSTS = 1000


def make_database(path):
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE IF NOT EXISTS SETTING (NAME TEXT PRIMARY KEY, VALUE TEXT)")
    db.execute("CREATE TABLE IF NOT EXISTS HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL, "
               "DISPLAY_NAME TEXT, PORT INTEGER DEFAULT 443, ENABLED INTEGER DEFAULT 1, "
               "SORT_ORDER INTEGER DEFAULT 0, CREATED_AT TEXT DEFAULT (datetime('now')))")
    db.executemany("INSERT INTO HOST (ADDRESS, PORT, SORT_ORDER) VALUES (?, 443, ?)",
                   [(f"host{i}.invalid", i) for i in range(HOSTS)])
    db.commit()
    db.close()


def first_paint(program, env, keep_running=0.0):
    proc = subprocess.Popen([program], env=env, stderr=subprocess.PIPE, text=True)
    ms = None
    rss = None
    deadline = time.time() + 60
    while time.time() < deadline:
        line = proc.stderr.readline()
        if not line:
            break
        if line.startswith("first paint after "):
            ms = int(line.split()[3])
            break
    if ms is not None and keep_running > 0:
        time.sleep(keep_running)
        with open(f"/proc/{proc.pid}/status") as status:
            for entry in status:
                if entry.startswith("VmRSS:"):
                    rss = int(entry.split()[1]) / 1024.0
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
    return ms, rss


def copy_programs(build, folder):
    """The two programs copied into FOLDER, each with its database; by name."""
    programs = {}
    for name, source in (("orvelle", os.path.join(build, "orvelle")),
                         ("qt_plain_start", os.path.join(build, "bench", "qt_plain_start"))):
        target = os.path.join(folder, name)
        shutil.copy(source, target)
        make_database(target + ".db")
        programs[name] = target
    return programs


def once(build):
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ORVELLE_REPORT_FIRST_PAINT="1",
                   XDG_RUNTIME_DIR=folder)
        failed = False
        for name, program in copy_programs(build, folder).items():
            ms, _ = first_paint(program, env)
            print(f"{name}: " + (f"first paint after {ms} ms" if ms is not None
                                 else "no first paint reported"))
            failed = failed or ms is None
    return 1 if failed else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--once":
        return once(sys.argv[2])
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = sys.argv[1]
    display = ":97"
    xvfb = subprocess.Popen(["Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1280x800x24"])
    time.sleep(1)
    try:
        with tempfile.TemporaryDirectory() as folder:
            programs = copy_programs(build, folder)
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                       ORVELLE_REPORT_FIRST_PAINT="1", XDG_RUNTIME_DIR=folder)
            times = {name: [] for name in programs}
            rss = None
            for run in range(RUNS):
                for name, program in programs.items():
                    wait = 4.0 if name == "orvelle" and run == 0 else 0.0
                    ms, memory = first_paint(program, env, wait)
                    if ms is not None:
                        times[name].append(ms)
                    if memory is not None:
                        rss = memory
            med = {name: statistics.median(values) for name, values in times.items() if values}
            for name, value in med.items():
                print(f"{name}: median first paint {value:.0f} ms ({times[name]})")
            if "orvelle" in med and "qt_plain_start" in med and med["qt_plain_start"] > 0:
                print(f"ratio: {med['orvelle'] / med['qt_plain_start']:.2f}")
            if rss is not None:
                print(f"orvelle resident memory after its first round: {rss:.1f} MB")
    finally:
        xvfb.terminate()
        xvfb.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
