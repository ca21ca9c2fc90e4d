"""A launch that carries a WhatsApp link while no copy runs returns status 0 as soon as the
link is handed over, as the desktop's open does, and the application it started goes on in
the background: its account window loads the web client."""
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402

LINK = "whatsapp://send?phone=4915112345678&text=hello"


def running_copies(exe, home):
    """Process ids of the program running with this HOME (the launch's detached copy)."""
    exe = os.path.realpath(exe)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath("/proc/%s/exe" % entry) != exe:
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if ("HOME=" + home).encode() not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/stat" % entry) as f:
                if f.read().rpartition(")")[2].split()[0] == "Z":
                    continue  # ended, not yet reaped by whoever adopted it
        except OSError:
            continue
        found.append(int(entry))
    return found


def end(pids, timeout=20.0):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not any(os.path.exists("/proc/%d" % p) and not _zombie(p) for p in pids):
            return
        time.sleep(0.05)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def _zombie(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rpartition(")")[2].split()[0] == "Z"
    except OSError:
        return True


class LinkLaunch(unittest.TestCase):
    def test_returns_at_once_and_the_application_opens_the_link(self):
        from standin.session import Session, executable
        with Session(start=False) as s:
            try:
                # Run as a caller that reads the launch's output: it sees the end of it when
                # the launch returns, not when the application it started quits.
                launch = subprocess.run([executable(), LINK], env=s.env, cwd=s.home, stdin=subprocess.DEVNULL,
                                        capture_output=True, timeout=60)
                self.assertEqual(launch.returncode, 0, launch.stderr)
                # The launch has ended; the application it started is still there.
                self.assertTrue(running_copies(executable(), s.home))
                start = s.standin.wait_report("start", timeout=60)
                self.assertEqual(start["origin"], "https://web.whatsapp.com")
                self.assertTrue(running_copies(executable(), s.home))
            finally:
                end(running_copies(executable(), s.home))


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
