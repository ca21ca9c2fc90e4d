#!/usr/bin/env python3
"""Start-up and memory of the real application on the stand-in web client, beside a floor
measured in the same run: bare WebKitGTK windows on the same page (bench/webview_floor, a web
context and data store per window as the application gives each account, drawing by the
application's own rule for the screen: on this display, which has no compositor, both draw
without hardware acceleration; every run checks that it does).

Usage (as root; the stand-in needs its own namespaces):
    python3 bench/startup.py build/stage/bin/orlenta-archive build/bench/webview_floor [rounds]

Each round runs the application and the floor with one window and with three (three
accounts), alternating which of the two goes first, each in a fresh home and session.
Reported as min / median / max, and the ratio of the medians (application / floor):
- start to the account window shown: from starting the process to its first window being
  visible on the display;
- start to the page loaded: to the stand-in page's own start report (its script ran), by the
  page's clock; with three windows, to the last of the three;
- PSS of the whole process tree (the process and all its descendants: web, network and
  sandbox processes) once every page has loaded and the processes had 3 s to settle.
"""
import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from standin import namespace  # noqa: E402

from process_tree import descendants  # noqa: E402
from bench_args import app_floor_rounds  # noqa: E402
from acceleration_policy import accelerated  # noqa: E402

WEB_CLIENT = "https://web.whatsapp.com/"
SETTLE = 3.0


def accounts_file(count):
    accounts = [{"id": "default", "name": "WhatsApp", "order": 0, "store_uuid": None}]
    accounts += [{"id": "acct-%d" % i, "name": "Account %d" % i, "order": i} for i in range(1, count)]
    return json.dumps({"accounts": accounts, "next_seq": count}).encode()


def pss(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def tree_pss(pid):
    return sum(pss(p) for p in [pid] + descendants(pid))


def one_run(kind, windows):
    """Starts the application or the floor with this many windows on the stand-in page and
    answers (seconds to the window shown, seconds to the pages loaded, PSS in bytes)."""
    from standin.session import Session
    data_files = {"accounts.json": accounts_file(windows)} if kind == "app" and windows > 1 else None
    s = Session(start=False, data_files=data_files).__enter__()
    try:
        title = "^Cadrelle$"
        if kind == "floor":
            s.exe = FLOOR
            s.args = [WEB_CLIENT, str(windows), os.path.join(s.home, "floor-data")]
            title = "^floor$"
        wall0, t0 = time.time(), time.monotonic()
        s.start_app()
        shown = s.wait(lambda: s.windows(title) and time.monotonic(), 60, "the first window")
        starts = s.wait(lambda: len(s.standin.reports("start")) >= windows and s.standin.reports("start"),
                        60, "%d page load(s)" % windows)
        loaded = max(r["at"] for r in starts[:windows]) / 1000.0 - wall0
        time.sleep(SETTLE)  # the processes settle before their memory is read
        if accelerated(s.app.pid):
            raise RuntimeError("the %s draws with hardware acceleration on a screen without a compositor" % kind)
        return shown - t0, loaded, tree_pss(s.app.pid)
    finally:
        s.__exit__(None, None, None)


def line(name, app, floor, unit, scale):
    def cell(values):
        values = [v * scale for v in values]
        return "%7.0f (%5.0f–%5.0f)" % (statistics.median(values), min(values), max(values))
    ratio = statistics.median(app) / statistics.median(floor)
    return "%-32s %s %s   %5.2f   %s" % (name, cell(app), cell(floor), ratio, unit)


def main():
    global FLOOR
    FLOOR, rounds = app_floor_rounds(__doc__)
    one_run("app", 1)  # warms the file cache for both
    one_run("floor", 1)
    results = {(kind, n): [] for kind in ("app", "floor") for n in (1, 3)}
    for round_ in range(rounds):
        for n in (1, 3):
            for kind in (("app", "floor") if round_ % 2 == 0 else ("floor", "app")):
                results[(kind, n)].append(one_run(kind, n))

    def pick(kind, n, i):
        return [r[i] for r in results[(kind, n)]]
    print("stand-in page, %d rounds; median (min–max): application, floor, ratio of medians" % rounds)
    print(line("start to window shown, 1 window", pick("app", 1, 0), pick("floor", 1, 0), "ms", 1000))
    print(line("start to page loaded, 1 window", pick("app", 1, 1), pick("floor", 1, 1), "ms", 1000))
    print(line("start to pages loaded, 3 windows", pick("app", 3, 1), pick("floor", 3, 1), "ms", 1000))
    print(line("PSS, 1 window", pick("app", 1, 2), pick("floor", 1, 2), "MiB", 1 / 1048576))
    print(line("PSS, 3 windows", pick("app", 3, 2), pick("floor", 3, 2), "MiB", 1 / 1048576))


if __name__ == "__main__":
    namespace.isolate()
    main()
