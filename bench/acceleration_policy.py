#!/usr/bin/python3
"""What drawing without hardware acceleration costs: the real application on the stand-in web
client, with the engine's default hardware-acceleration policy and with "never", beside the
floor (bench/webview_floor, bare web views on the same page) with the same two policies, all
in the same run.

Usage (as root; the stand-in needs its own namespaces, and it runs on a virtual display of its
own, without a window manager or compositor):
    python3 bench/acceleration_policy.py build/stage/bin/orlenta-archive build/bench/webview_floor [rounds]

The application chooses its policy by the screen: "never" where the screen is not composited,
the engine's default where it is; the floor follows the same rule (the application's own
code) unless its command line says "never", as its "never" runs do. So the default runs of
both hold the screen's compositing-manager selection (bench/compositing_claim.py, which
composites nothing). Every run checks that its web process draws as meant (the engine's GL
threads there, or none).

Each round runs the four kinds once, in an order that turns from round to round, each in a
fresh home and session, and reads:
- start to first paint: from starting the process to the page's background colour on the
  screen, read from the root window every 10 ms;
- PSS of the whole process tree (the process, its web, network and sandbox processes), and
  of the web process alone, once the page has loaded and 3 s passed;
- scrolling a long chat: 3,000 more messages in the open chat, 2 s to settle, then the page
  scrolls it by 40 px an animation frame for 300 frames: the median and 95th percentile of
  the time between frames, and the processor time per frame of the process tree and the X
  server together;
- PSS of the tree and of the web process again, 3 s after the scrolling.
Prints median (min–max) of each and, per policy, the ratio "never" / default.
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from standin import namespace  # noqa: E402

from process_tree import descendants  # noqa: E402
from bench_args import app_floor_rounds  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
WEB_CLIENT = "https://web.whatsapp.com/"
SETTLE = 3.0
PAGE_COLOUR = (0x11, 0x1b, 0x21)  # the stand-in page's background
SAMPLE = (800, 500)  # a point of the open chat's background in a window at the screen's corner
MESSAGES, FRAMES, STEP = 3000, 300, 40
KINDS = [("app", "default"), ("app", "never"), ("floor", "default"), ("floor", "never")]


def proc_field(pid, path, key):
    try:
        with open("/proc/%d/%s" % (pid, path)) as f:
            for line in f:
                if line.startswith(key):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def command(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().split(b"\0")
    except OSError:
        return [b""]


def cpu_seconds(pids):
    ticks = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return ticks / os.sysconf("SC_CLK_TCK")


def x_server():
    """The virtual display's server process."""
    display = os.environ["DISPLAY"].encode()
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            args = command(int(entry))
            if args[0].endswith(b"Xvfb") and display in args:
                return int(entry)
    raise RuntimeError("no X server for " + os.environ["DISPLAY"])


def web_processes(root):
    return [p for p in descendants(root) if command(p)[0].endswith(b"WebKitWebProcess")]


def accelerated(root):
    """Whether a web process of the tree runs the engine's GL rasterizer threads."""
    for pid in web_processes(root):
        try:
            for task in os.listdir("/proc/%d/task" % pid):
                with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                    if f.read().startswith("llvmpipe"):
                        return True
        except OSError:
            continue
    return False


def memory(root):
    """PSS of the whole tree and of its web processes, in bytes."""
    tree = sum(proc_field(p, "smaps_rollup", "Pss:") for p in [root] + descendants(root))
    web = sum(proc_field(p, "smaps_rollup", "Pss:") for p in web_processes(root))
    return tree, web


def page_on_screen():
    from gi.repository import Gdk
    root = Gdk.get_default_root_window()
    pixbuf = Gdk.pixbuf_get_from_window(root, SAMPLE[0], SAMPLE[1], 1, 1)
    return pixbuf is not None and all(abs(a - b) <= 2 for a, b in zip(pixbuf.get_pixels()[:3], PAGE_COLOUR))


def one_run(kind, policy):
    from standin.session import GI_PYTHON, Session
    from support import waits
    s = Session(start=False).__enter__()
    claim = None
    try:
        if policy == "default":
            claim = subprocess.Popen([GI_PYTHON, os.path.join(HERE, "compositing_claim.py")], env=s.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            if waits.line(claim.stdout, 20, "the compositing claim").strip() != "claimed":
                raise RuntimeError("the compositing selection could not be claimed")
        if kind == "floor":
            s.exe = FLOOR
            s.args = [WEB_CLIENT, "1", os.path.join(s.home, "floor-data")] + (["never"] if policy == "never" else [])
        t0 = time.monotonic()
        s.start_app()
        painted = s.wait(lambda: page_on_screen() and time.monotonic(), 60, "the page on the screen")
        s.wait(lambda: s.standin.reports("start"), 60, "the page loaded")
        time.sleep(SETTLE)
        if accelerated(s.app.pid) != (policy == "default"):
            raise RuntimeError("%s with the %s policy draws %s hardware acceleration" % (
                kind, policy, "with" if policy == "never" else "without"))
        started = memory(s.app.pid)
        s.standin.run("long_chat", count=MESSAGES, timeout=60)
        time.sleep(2)
        watched = [s.app.pid] + descendants(s.app.pid) + [x_server()]
        cpu0 = cpu_seconds(watched)
        result = s.standin.run("scroll_frames", frames=FRAMES, step=STEP, timeout=120)
        cpu = cpu_seconds(watched) - cpu0
        if not result.get("ok"):
            raise RuntimeError("the page did not scroll: %s" % result)
        intervals = sorted(result["value"])
        time.sleep(SETTLE)
        scrolled = memory(s.app.pid)
        return {
            "first paint": (painted - t0) * 1000,
            "PSS tree": started[0] / 1048576, "PSS web process": started[1] / 1048576,
            "frame median": statistics.median(intervals),
            "frame 95th": intervals[int(len(intervals) * 0.95)],
            "CPU per frame": cpu * 1000 / FRAMES,
            "PSS tree, scrolled": scrolled[0] / 1048576, "PSS web process, scrolled": scrolled[1] / 1048576,
        }
    finally:
        s.__exit__(None, None, None)
        if claim:
            claim.stdin.close()
            waits.ended(claim, "the compositing claim")


ROWS = [("first paint", "start to first paint", "ms"),
        ("PSS tree", "PSS, process tree", "MiB"),
        ("PSS web process", "PSS, web process", "MiB"),
        ("frame median", "scroll: frame interval, median", "ms"),
        ("frame 95th", "scroll: frame interval, 95th pct", "ms"),
        ("CPU per frame", "scroll: CPU per frame (tree + X)", "ms"),
        ("PSS tree, scrolled", "PSS, process tree, scrolled", "MiB"),
        ("PSS web process, scrolled", "PSS, web process, scrolled", "MiB")]


def main():
    global FLOOR
    FLOOR, rounds = app_floor_rounds(__doc__)
    import gi
    gi.require_version("Gdk", "3.0")
    one_run("app", "never")  # warms the file cache
    results = {k: [] for k in KINDS}
    for round_ in range(rounds):
        shift = round_ % len(KINDS)
        for k in KINDS[shift:] + KINDS[:shift]:
            results[k].append(one_run(*k))

    def cell(values):
        return "%8.1f (%7.1f–%7.1f)" % (statistics.median(values), min(values), max(values))
    print("stand-in page, %d rounds, no compositor; median (min–max); ratio: never / default" % rounds)
    print("%-34s %-27s %-27s %6s   %-27s %-27s %6s" % ("", "app, default", "app, never", "ratio",
                                                       "floor, default", "floor, never", "ratio"))
    for key, name, unit in ROWS:
        line = "%-34s" % ("%s (%s)" % (name, unit))
        for kind in ("app", "floor"):
            default = [r[key] for r in results[(kind, "default")]]
            never = [r[key] for r in results[(kind, "never")]]
            line += " %s %s %6.2f  " % (cell(default), cell(never), statistics.median(never) / statistics.median(default))
        print(line)


if __name__ == "__main__":
    namespace.isolate()
    main()
