"""Runs a test inside a private network and mount namespace: loopback only, and a trust
bundle with the test CA bind-mounted over the system bundle. Nothing outside the namespace
changes; the mount and the network go away with the namespace's last process.

    namespace.isolate()              # first thing in the test: re-runs the script inside
    namespace.trust(certs.bundle)    # inside: GnuTLS trusts the test CA from now on
"""
import hashlib
import os
import subprocess
import sys

from support import waits, watchdog

from .ca import SYSTEM_BUNDLE

INSIDE = "ORLENTA_STANDIN_NAMESPACE"
OUTER = "ORLENTA_STANDIN_OUTER_NAMESPACES"  # the namespaces the test was started in
SKIP = 77  # CTest's skip status for these tests (SKIP_RETURN_CODE)


def _namespaces():
    return " ".join(os.readlink("/proc/self/ns/" + kind) for kind in ("net", "mnt"))


def _isolated():
    """True when this process runs in other network and mount namespaces than the ones the
    test was started in."""
    outer = os.environ.get(OUTER, "").split()
    mine = _namespaces().split()
    return len(outer) == 2 and all(a != b for a, b in zip(outer, mine))


def isolate():
    """Re-runs the calling script inside fresh namespaces and exits with its status; inside,
    brings up loopback and returns. Without root (unshare needs it) the test is skipped."""
    if os.environ.get(INSIDE) == "1":
        if not _isolated():
            raise SystemExit("refusing to run the stand-in outside its own namespaces")
        watchdog.arm()
        waits.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    if os.geteuid() != 0:
        print("skipped: the stand-in needs root for its private namespaces", file=sys.stderr)
        raise SystemExit(SKIP)
    env = dict(os.environ, **{INSIDE: "1", OUTER: _namespaces(), watchdog.STARTED: repr(watchdog.started())})
    cmd = ["unshare", "--net", "--mount", "--propagation", "private"]
    if not os.environ.get("DISPLAY"):  # run by hand: a virtual display of its own
        cmd += ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -noreset"]
    cmd += [sys.executable] + sys.argv
    before = _digest(SYSTEM_BUNDLE)
    status = subprocess.call(cmd, env=env)
    if _digest(SYSTEM_BUNDLE) != before:
        print("the machine's trust bundle changed during the test", file=sys.stderr)
        raise SystemExit(1)
    raise SystemExit(status)


def _digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def interfaces():
    """Names of the network interfaces this process sees."""
    out = waits.run(["ip", "-o", "link", "show"], check=True, capture_output=True, text=True).stdout
    return [line.split(":")[1].strip().split("@")[0] for line in out.splitlines() if line.strip()]


def trust(bundle):
    """Puts bundle in place of the system bundle, for this namespace only."""
    if os.environ.get(INSIDE) != "1" or not _isolated():
        raise RuntimeError("the trust bundle may only be mounted inside the test's own namespace")
    waits.run(["mount", "--bind", bundle, SYSTEM_BUNDLE], check=True)


def untrust():
    """Takes the bundle mounted by trust() away again (inside the namespace); lazily, so a
    process of the last run that still holds it open cannot keep it in place."""
    if os.environ.get(INSIDE) == "1" and _isolated():
        waits.run(["umount", "--lazy", SYSTEM_BUNDLE], check=False, capture_output=True)
