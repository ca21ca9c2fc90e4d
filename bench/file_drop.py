#!/usr/bin/env python3
"""Streaming one dropped 200 MB file into the page, next to the floor of reading the same
file and base64-encoding it, and the page's own ceiling, in the same run.

Usage (as root; the stand-in needs its own namespaces):
    ORLENTA_EXE=build/stage/bin/orlenta-archive python3 bench/file_drop.py [runs] [megabytes]

(megabytes: another file size, 200 by default, to see how memory follows the size. The
floor is build/bench/file_drop_floor beside the executable's build tree, or
FILE_DROP_FLOOR.)

Each run starts the real application on the stand-in web client, drags the file onto the
open chat with the pointer, and reports:
- into the page: MB/s from the release of the button to the native side's "committed" log
  line (every part read, encoded, evaluated and taken by the page), and from the drop's
  first log line to it (without the drag tool's latency);
- attached: MB/s until the page reports the rebuilt file in the chat's file input;
- peak resident memory (VmHWM) of the application process and of its web process;
- the floor: reading the file in the same 49,152-byte reads and base64-encoding it in the
  same 8,388,606-byte parts with the same encoder, natively, in a process of its own (MB/s
  and its peak memory);
- the page's ceiling: a File of the same size built in the page from typed arrays of the
  part size and digested as the attached file is, timed in the page after the drop.
"""
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from standin import namespace  # noqa: E402

from process_tree import descendants, status  # noqa: E402
from series import summary  # noqa: E402

MB = 1024 * 1024
SIZE = int(sys.argv[2]) * MB if len(sys.argv) > 2 else 200 * MB


def command(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().split(b"\0")[0].decode(errors="replace")
    except OSError:
        return ""


def web_process(app_pid):
    for pid in descendants(app_pid):
        if command(pid).endswith("WebKitWebProcess"):
            return pid
    return None


def floor_exe():
    if os.environ.get("FILE_DROP_FLOOR"):
        return os.path.abspath(os.environ["FILE_DROP_FLOOR"])
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.environ["ORLENTA_EXE"])))
    return os.path.join(build, "bench", "file_drop_floor")


def floor(path):
    out = subprocess.run([floor_exe(), path], capture_output=True, text=True, check=True).stdout
    seconds, maxrss_kb, _ = out.split()
    return SIZE / MB / float(seconds), int(maxrss_kb) * 1024


def page_ceiling(s):
    ms = s.standin.run("build_file", timeout=120, bytes=SIZE, part=8388606)["value"]
    return SIZE / MB / (ms / 1000.0)


def one_run(path):
    from standin.dragging import drag
    from standin.session import started
    with_floor = floor(path)
    s = started()
    try:
        web = s.wait(lambda: web_process(s.app.pid), 30, "the web process")
        before = (status(s.app.pid, "VmRSS"), status(web, "VmRSS"))
        marks = {}

        def highlighted():
            return s.standin.run("element_text", selector='[data-orlenta="drop-highlight"]').get("value")
        def released():
            marks["t0"] = time.monotonic()
            seen.start()

        def drop_seen():
            # The drag tool's own latency varies from run to run: also time from the moment
            # the application logs the drop.
            deadline = time.monotonic() + 60
            while "path(s) at" not in s.log() and time.monotonic() < deadline:
                time.sleep(0.002)
            marks["event"] = time.monotonic()
        seen = threading.Thread(target=drop_seen, daemon=True)
        drag(s, ["--files", path], highlighted, before_release=released)
        s.wait(lambda: "committed 1 file(s)" in s.log(), 300, "the commit")
        committed = time.monotonic()
        seen.join()
        into_page = committed - marks["t0"]
        from_event = committed - marks["event"]
        s.standin.wait_report("files_attached", timeout=300)
        attached = time.monotonic() - marks["t0"]
        peaks = (status(s.app.pid, "VmHWM"), status(web, "VmHWM"))
        ceiling = page_ceiling(s)
        return {"into_page": SIZE / MB / into_page, "from_event": SIZE / MB / from_event,
                "attached": SIZE / MB / attached, "app_peak": peaks[0], "web_peak": peaks[1],
                "app_before": before[0], "web_before": before[1],
                "floor": with_floor[0], "floor_peak": with_floor[1], "ceiling": ceiling}
    finally:
        s.__exit__(None, None, None)


def main():
    if os.environ.get("ORLENTA_EXE"):
        os.environ["ORLENTA_EXE"] = os.path.abspath(os.environ["ORLENTA_EXE"])
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    folder = tempfile.mkdtemp(prefix="orlenta-drop-bench-")
    path = os.path.join(folder, "clip.mp4")
    with open(path, "wb") as out:
        for _ in range(SIZE // MB):
            out.write(os.urandom(MB))
    try:
        results = [one_run(path) for _ in range(runs)]
    finally:
        os.remove(path)
        os.rmdir(folder)
    pick = lambda key: [r[key] for r in results]  # noqa: E731
    print("one %d MB file, %d runs" % (SIZE // MB, runs))
    print(summary("into the page (MB/s)", pick("into_page"), "MB/s"))
    print(summary("into the page from the drop's log line", pick("from_event"), "MB/s"))
    print(summary("attached in the input (MB/s)", pick("attached"), "MB/s"))
    print(summary("floor: read + base64, native (MB/s)", pick("floor"), "MB/s"))
    print(summary("page ceiling: File from arrays (MB/s)", pick("ceiling"), "MB/s"))
    print(summary("app peak RSS", pick("app_peak"), "MB", MB))
    print(summary("app RSS before the drop", pick("app_before"), "MB", MB))
    print(summary("web process peak RSS", pick("web_peak"), "MB", MB))
    print(summary("web process RSS before the drop", pick("web_before"), "MB", MB))
    print(summary("floor peak RSS", pick("floor_peak"), "MB", MB))
    print(summary("floor / into the page", [r["floor"] / r["into_page"] for r in results], "x"))
    print(summary("page ceiling / attached", [r["ceiling"] / r["attached"] for r in results], "x"))


if __name__ == "__main__":
    namespace.isolate()
    main()
