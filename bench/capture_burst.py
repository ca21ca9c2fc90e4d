#!/usr/bin/env python3
"""The memory of a burst of long message captures from the web client's page while the
archive waits at a silent keyring, beside the same burst against an archive that answers at
once, in the same run.

Usage (as root; the stand-in needs its own namespaces):
    ORLENTA_EXE=build/stage/bin/orlenta-archive python3 bench/capture_burst.py [rounds] [count] [MiB|limit]

(count captures with bodies of MiB mebibytes each, 300 of 8 by default; "limit": bodies at
the length limit, 16,384 four-byte characters.)

Each round runs the real application twice on the stand-in web client, each in a fresh
session with archiving on and this build approved, the order alternating:
- silent: the keyring takes every call and never answers; the archive window's "Allow
  keyring access" is clicked, so its access request waits at the keyring (here the bus
  call's own timeout ends it after 25 s) and the archive's work waits behind it;
- floor: a keyring that answers, so the archive is open before the burst.
Then the account page sends the captures all at once (the body is made in the page) and
the run reports the application process's resident memory before the burst, its peak
(VmHWM, reset just before the burst), its memory once every capture is answered and the
blocking-work pool's idle threads have ended (15 s later), and its thread count before,
at most during and after the burst; with the answers' tally.
"""
import contextlib
import hashlib
import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from standin import namespace  # noqa: E402

from process_tree import status  # noqa: E402
from series import summary  # noqa: E402

MiB = 1024 * 1024
ARCHIVE_TITLE = "Orlenta Archive — Local message archive"
SETTLE = 15  # seconds after the last answer: the pool's idle threads end after 10
MESSAGE = {"message_id": "false_alice@c.us_3EB0LONG", "chat": "Alice", "sender": "Alice", "body": "",
           "timestamp": "[10:00, 1/1/2026] Alice:", "outgoing": False, "deleted": False, "source": "dom"}


def long_body(mib):
    """The body: `mib` MiB of "x", or at the limit, 16,384 four-byte characters (64 KiB)."""
    return {"text": "\U0001D11E", "times": 16384} if mib == "limit" else {"text": "x", "times": int(mib) * MiB}


def reset_peak(pid):
    with open("/proc/%d/clear_refs" % pid, "w") as f:
        f.write("5")


def one_run(silent, count, mib):
    from standin.page import Page
    from standin.session import Session, executable
    from support.silent_secret_service import silent_secret_service
    with open(os.path.realpath(executable()), "rb") as exe:
        approval = hashlib.sha256(exe.read()).digest()
    data_files = {"settings.json": json.dumps({"archive_enabled": True}).encode(),
                  "archive-approved-build": approval}
    with Session(start=False, keyring=not silent, accessibility=True, data_files=data_files) as s, \
            contextlib.ExitStack() as stack:
        keyring = stack.enter_context(silent_secret_service(s.env)) if silent else None
        try:
            s.start_app()
            s.wait_for_page()
            pid = s.app.pid
            if silent:
                s.wait(lambda: keyring.calls(), 30, "the page's first capture to ask the keyring")
                asked = len(keyring.calls())
                s.tray_click("Message archive")
                archive = Page(s, ARCHIVE_TITLE)
                archive.click(archive.wait_for(60, role="push button", name="Allow keyring access"))
                s.wait(lambda: len(keyring.calls()) > asked, 30, "the access request to ask the keyring")
            else:
                s.wait(lambda: os.path.exists(os.path.join(s.data_dir, "message-archive.sqlite3")), 60,
                       "the archive to open")
                s.tray_click("Message archive")
                Page(s, ARCHIVE_TITLE).wait_for(60, contains="encrypted records")
            before = status(pid, "VmRSS")
            threads_before = status(pid, "Threads")
            reset_peak(pid)
            most = [threads_before]
            done = threading.Event()

            def watch_threads():
                while not done.is_set():
                    most[0] = max(most[0], status(pid, "Threads"))
                    time.sleep(0.05)
            watcher = threading.Thread(target=watch_threads, daemon=True)
            watcher.start()
            start = time.monotonic()
            burst = s.standin.command("invoke_many", cmd="archive_capture", args={"message": MESSAGE}, count=count,
                                      long_body=long_body(mib))
            tally = s.wait(lambda: [r for r in s.standin.reports("done") if r.get("seq") == burst], 600,
                           "the burst to be answered")[0]["result"]
            answered = time.monotonic() - start
            peak = status(pid, "VmHWM")
            time.sleep(SETTLE)
            done.set()
            watcher.join()
            return {"before": before, "peak": peak, "settled": status(pid, "VmRSS"), "threads_before": threads_before,
                    "threads_most": most[0], "threads_after": status(pid, "Threads"), "answered": answered,
                    "tally": tally.get("value", tally)}
        except BaseException:
            print("the log: " + s.log()[-3000:], file=sys.stderr)
            raise


def main():
    if os.environ.get("ORLENTA_EXE"):
        os.environ["ORLENTA_EXE"] = os.path.abspath(os.environ["ORLENTA_EXE"])
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    mib = sys.argv[3] if len(sys.argv) > 3 else "8"
    results = {True: [], False: []}
    for r in range(rounds):
        for silent in ((True, False) if r % 2 == 0 else (False, True)):
            result = one_run(silent, count, mib)
            print("%s: %s" % ("silent" if silent else "floor", result), file=sys.stderr, flush=True)
            results[silent].append(result)
    print("%d captures of %s, %d round(s)" % (count, "a body at the limit" if mib == "limit" else mib + " MiB", rounds))
    for silent, name in ((True, "silent keyring, access request waiting"), (False, "floor: an archive that answers")):
        got = results[silent]
        pick = lambda key: [g[key] for g in got]  # noqa: E731
        print(name)
        print(summary("  RSS before the burst", pick("before"), "MiB", MiB))
        print(summary("  peak RSS", pick("peak"), "MiB", MiB))
        print(summary("  RSS settled after the answers", pick("settled"), "MiB", MiB))
        print(summary("  threads before", pick("threads_before"), ""))
        print(summary("  threads at most", pick("threads_most"), ""))
        print(summary("  threads after", pick("threads_after"), ""))
        print(summary("  all answered after", pick("answered"), "s"))
        for g in got:
            print("  answers: %s" % g["tally"])


if __name__ == "__main__":
    namespace.isolate()
    main()
