#!/usr/bin/env python3
"""The native-messaging host mode of the real binary, driven as the browser drives it.

Run by CTest (ORLENTA_EXE names the staged binary) or standalone:
    ORLENTA_EXE=build/stage/bin/orlenta-archive python3 tests/e2e/test_host_mode.py
"""
import json
import os
import resource
import select
import shutil
import stat
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

from support import waits, watchdog

ORIGIN = "chrome-extension://pacmlnoehgkdbfiajhlpcnedmbokafgi/"
EXE = Path(os.environ.get(
    "ORLENTA_EXE", Path(__file__).resolve().parents[2] / "build/stage/bin/orlenta-archive"))
GUARD_SECONDS = 30  # only bounds a hang; nothing waits for it to pass

REPLY_TRUE = struct.pack("=I", 16) + b'{"handled":true}'
REPLY_FALSE = struct.pack("=I", 17) + b'{"handled":false}'


def frame(body: bytes, length=None) -> bytes:
    return struct.pack("=I", len(body) if length is None else length) + body


def message(url) -> bytes:
    return frame(json.dumps({"url": url}).encode())


def run_host(exe: Path, stdin_bytes: bytes, extra_args=()):
    """Runs one host exchange; answers (exit status, everything written to stdout)."""
    done = subprocess.run([str(exe), ORIGIN, *extra_args], input=stdin_bytes,
                          stdout=subprocess.PIPE, timeout=GUARD_SECONDS)
    return done.returncode, done.stdout


class InstallTree:
    """A throwaway copy of the install tree: the real binary as bin/host-under-test, and a
    bin/orlenta-archive that records the link it is given and exits with `status`."""

    def __init__(self, status=0, with_share=True):
        self.root = Path(tempfile.mkdtemp(prefix="orlenta-host-e2e-"))
        (self.root / "bin").mkdir()
        if with_share:
            (self.root / "share/orlenta-archive").mkdir(parents=True)
        self.exe = self.root / "bin/host-under-test"
        shutil.copy2(EXE, self.exe)
        self.record = self.root / "handed-over"
        app = self.root / "bin/orlenta-archive"
        app.write_text(
            "#!/bin/sh\n"
            f"printf '%s' \"$1\" > '{self.record}.tmp' && mv '{self.record}.tmp' '{self.record}'\n"
            "echo 'this must not reach the browser'\n"
            f"exit {status}\n")
        app.chmod(app.stat().st_mode | stat.S_IXUSR)

    def handed_over(self):
        return self.record.read_text() if self.record.exists() else None

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class HostModeRefusals(unittest.TestCase):
    """Messages that never reach the hand-over: safe to run against the staged binary."""

    def test_refused_messages_answer_false_and_exit_0(self):
        cases = {
            "not json": frame(b"{nope"),
            "array": frame(b'["https://web.whatsapp.com/"]'),
            "null": frame(b"null"),
            "deeply nested": frame(b"[" * 32768 + b"]" * 32768),
            "url is a number": frame(b'{"url":42}'),
            "empty body": frame(b""),
            "truncated body": frame(b'{"url":"https://web.whatsapp.com/"}', length=100),
            "truncated length": b"\x05\x00",
            "no input": b"",
            "other host": message("https://example.com/send"),
            "app scheme": message("whatsapp://send?phone=1"),
            "web client page that is not a link": message("https://web.whatsapp.com/settings"),
            "oversized link": message("https://web.whatsapp.com/send?text=" + '"' * 11000),
        }
        for name, stdin_bytes in cases.items():
            with self.subTest(name):
                status, out = run_host(EXE, stdin_bytes)
                self.assertEqual(status, 0)
                self.assertEqual(out, REPLY_FALSE)

    def test_deep_nesting_is_refused_on_a_small_stack(self):
        def small_stack():
            _, hard = resource.getrlimit(resource.RLIMIT_STACK)
            resource.setrlimit(resource.RLIMIT_STACK, (1 << 20, hard))
        for name, body in {"full frame of [": b"[" * 65536,
                           "nested objects": b'{"url":' * 8000 + b'"x"' + b"}" * 8000}.items():
            with self.subTest(name):
                done = subprocess.run([str(EXE), ORIGIN], input=frame(body), stdout=subprocess.PIPE,
                                      preexec_fn=small_stack, timeout=GUARD_SECONDS)
                self.assertEqual(done.returncode, 0)
                self.assertEqual(done.stdout, REPLY_FALSE)

    def test_an_oversized_length_is_refused_without_reading_the_body(self):
        # Only the length goes in and stdin stays open: a host that tried to read the body
        # would never answer.
        proc = subprocess.Popen([str(EXE), ORIGIN], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            proc.stdin.write(struct.pack("=I", 65537))
            proc.stdin.flush()
            ready, _, _ = select.select([proc.stdout], [], [], GUARD_SECONDS)
            self.assertTrue(ready, "no reply while the body was withheld")
            self.assertEqual(waits.rest(proc.stdout, GUARD_SECONDS, "the host's reply"), REPLY_FALSE)
            self.assertEqual(proc.wait(timeout=GUARD_SECONDS), 0)
        finally:
            proc.kill()
            proc.stdin.close()
            proc.stdout.close()
            waits.exited(proc, GUARD_SECONDS, "the host after SIGKILL")

    def test_a_browser_that_stopped_listening_still_gets_exit_0(self):
        read_end, write_end = os.pipe()
        os.close(read_end)  # nobody will read the reply
        try:
            proc = subprocess.Popen([str(EXE), ORIGIN], stdin=subprocess.PIPE, stdout=write_end)
        finally:
            os.close(write_end)
        proc.communicate(message("https://example.com/"), timeout=GUARD_SECONDS)
        self.assertEqual(proc.returncode, 0)


class HostModeHandOver(unittest.TestCase):
    def tree(self, **kw):
        tree = InstallTree(**kw)
        self.addCleanup(tree.close)
        return tree

    def test_hands_the_normalised_link_to_the_application(self):
        tree = self.tree(status=0)
        status, out = run_host(tree.exe, message("HTTPS://WEB.WhatsApp.COM:443/send?phone=1&text=hi there"),
                               extra_args=["--ignored-second-argument"])
        self.assertEqual((status, out), (0, REPLY_TRUE))
        self.assertEqual(tree.handed_over(), "https://web.whatsapp.com/send?phone=1&text=hi%20there")

    def test_a_body_of_exactly_the_limit_is_read(self):
        tree = self.tree(status=0)
        body = json.dumps({"url": "https://chat.whatsapp.com/AbC"}).encode()
        body += b" " * (65536 - len(body))
        status, out = run_host(tree.exe, frame(body))
        self.assertEqual((status, out), (0, REPLY_TRUE))
        self.assertEqual(tree.handed_over(), "https://chat.whatsapp.com/AbC")

    def test_a_failing_application_is_not_handled(self):
        tree = self.tree(status=3)
        status, out = run_host(tree.exe, message("https://wa.me/15551234567"))
        self.assertEqual((status, out), (0, REPLY_FALSE))
        self.assertEqual(tree.handed_over(), "https://wa.me/15551234567")

    def test_outside_an_install_tree_nothing_is_started(self):
        tree = self.tree(status=0, with_share=False)
        status, out = run_host(tree.exe, message("https://web.whatsapp.com/"))
        self.assertEqual((status, out), (0, REPLY_FALSE))
        self.assertIsNone(tree.handed_over())

    def test_a_refused_link_starts_nothing(self):
        tree = self.tree(status=0)
        status, out = run_host(tree.exe, message("https://web.whatsapp.com:8443/"))
        self.assertEqual((status, out), (0, REPLY_FALSE))
        self.assertIsNone(tree.handed_over())


if __name__ == "__main__":
    watchdog.arm()
    unittest.main(verbosity=2)
