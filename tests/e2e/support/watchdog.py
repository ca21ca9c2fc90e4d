"""Shortly before CTest ends a test that hangs, the test prints every thread's stack and
the processes it started that still run, so the log shows where it stuck.

CTest passes the test's TIMEOUT as ORLENTA_E2E_TIMEOUT. The first process of a test
notes when it began (ORLENTA_E2E_STARTED), so one that re-runs the script (in a
namespace, under a display) counts from the same start.
"""
import faulthandler
import os
import subprocess
import sys
import threading
import time

LIMIT = "ORLENTA_E2E_TIMEOUT"
STARTED = "ORLENTA_E2E_STARTED"
MARGIN = 15.0  # seconds before CTest's limit: time to print before the kill


def started():
    """When this test began (epoch seconds); noted in the environment for the processes
    it runs."""
    return float(os.environ.setdefault(STARTED, repr(time.time())))


def arm():
    """Dumps this process's stacks and lists its children MARGIN seconds before CTest's
    limit; does nothing when the test runs without one."""
    limit = os.environ.get(LIMIT)
    if not limit:
        return
    delay = max(1.0, started() + float(limit) - MARGIN - time.time())
    # faulthandler's own thread prints even while the main thread holds the interpreter.
    faulthandler.dump_traceback_later(delay, exit=False)
    timer = threading.Timer(delay + 0.5, _list_children)
    timer.daemon = True
    timer.start()


def _list_children():
    """The processes below this one, with their state and where in the kernel they wait."""
    try:
        ps = subprocess.Popen(["ps", "-e", "-o", "pid=,ppid=,stat=,etimes=,wchan:24=,args="], stdout=subprocess.PIPE,
                              text=True)
        out = ps.communicate(timeout=10)[0]
    except (OSError, subprocess.TimeoutExpired):
        return
    rows = {}
    for row in out.splitlines():
        fields = row.split(None, 5)
        if len(fields) >= 5:
            rows[int(fields[0])] = (int(fields[1]), row)
    rows.pop(ps.pid, None)
    mine = {os.getpid()}
    grew = True
    while grew:
        below = {pid for pid, (ppid, _) in rows.items() if ppid in mine} - mine
        grew = bool(below)
        mine |= below
    listing = "\n".join(rows[pid][1] for pid in sorted(mine) if pid in rows)
    print("Still running under this test (pid ppid stat seconds wchan command):\n" + listing,
          file=sys.stderr, flush=True)
