#!/usr/bin/env python3
"""Time from process start to the first window shown, for the real binary.

Usage: xvfb-run -a dbus-run-session -- python3 bench/startup.py build/stage/bin/orlenta-archive [runs]
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402


def one_run():
    app = harness.App(["--settings"])
    t0 = time.monotonic()
    app.start()
    try:
        harness.poll(lambda: app.windows("^Orlenta Archive — Settings$"), 60, interval=0.005,
                     what="the first window")
        return time.monotonic() - t0
    finally:
        app.stop()


def main():
    os.environ["ORLENTA_EXE"] = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    one_run()  # warms the file cache
    times = [one_run() for _ in range(runs)]
    print("start to first window: median %.0f ms, min %.0f ms, max %.0f ms over %d runs" % (
        statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000, runs))


if __name__ == "__main__":
    main()
