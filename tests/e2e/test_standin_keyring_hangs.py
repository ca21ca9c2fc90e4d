"""A keyring that takes every call and never answers costs the archive only: with archiving
on and this build approved, a burst of message captures leaves the other asynchronous
commands answering at once, the keyring is asked once (its silence counts as no access
when the bound passes, and the back-off spares the queued captures, which then answer
false), and once a keyring answers the same run archives the next message."""
import hashlib
import json
import os
import sqlite3
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402

BACK_OFF = 60  # seconds after a denied open before a capture asks the keyring again
BOUND = 5  # seconds a keyring call without a prompt may take


class KeyringHangs(unittest.TestCase):
    def rows(self, s):
        path = os.path.join(s.data_dir, "message-archive.sqlite3")
        if not os.path.exists(path):
            return []
        try:
            with sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5) as db:
                return db.execute("SELECT message_key FROM archived_messages").fetchall()
        except sqlite3.OperationalError:
            return []  # the table is not made yet

    def answer_time(self, s, cmd, args):
        start = time.monotonic()
        answer = s.standin.run("invoke", timeout=30, cmd=cmd, args=args)
        self.assertTrue(answer["ok"], answer)
        return time.monotonic() - start

    def test_captures_wait_alone_and_the_archive_works_once_the_keyring_answers(self):
        from standin.session import Session, executable
        from support.keyring_session import keyring_daemon
        from support.silent_secret_service import silent_secret_service
        with open(os.path.realpath(executable()), "rb") as exe:
            approval = hashlib.sha256(exe.read()).digest()
        data_files = {"settings.json": json.dumps({"archive_enabled": True}).encode(),
                      "archive-approved-build": approval}
        with Session(start=False, data_files=data_files) as s, silent_secret_service(s.env) as keyring:
            s.start_app()
            s.wait_for_page()
            quiet = self.answer_time(s, "update_notice", {"action": "read"})
            # The conversation's messages are captured as the page loads; the first capture
            # asks the keyring, which keeps silent.
            s.wait(lambda: "OpenSession" in keyring.calls(), 30, "the first capture to ask the keyring")
            asked = time.monotonic()
            # A capture made now waits behind that open, which ends at the bound as no
            # access; the back-off then answers it at once.
            message = {"message_id": "false_alice@c.us_3EB0WAITING", "chat": "Alice", "sender": "Alice",
                       "body": "Waiting", "timestamp": "[10:00, 1/1/2026] Alice:", "outgoing": False,
                       "deleted": False, "source": "dom"}
            answer = s.standin.run("invoke", timeout=BOUND + 30, cmd="archive_capture", args={"message": message})
            waited = time.monotonic() - asked
            print("a capture behind the silent keyring answered %r after %.2f s" % (answer, waited), file=sys.stderr)
            self.assertEqual(answer["value"], {"ok": True, "value": False})
            self.assertLess(waited, BOUND + 3, "the keyring's silence was not cut off at its bound")
            slowest = 0.0
            for n in range(24):
                s.standin.run("add_message", id="false_alice@c.us_3EB0BURST%04d" % n, text="Line %d" % n,
                              sender="Alice")
                slowest = max(slowest, self.answer_time(s, "update_notice", {"action": "read"}))
            print("update_notice through the page: %.2f s before the burst, at most %.2f s during it"
                  % (quiet, slowest), file=sys.stderr)
            self.assertLess(slowest, quiet + 1.0, "update_notice waited behind the keyring")
            self.assertEqual(keyring.calls(), ["OpenSession"], "the queued captures asked the keyring again")

            # A keyring that answers: a capture after the back-off opens the archive in the
            # same run. Each new message is captured; those within the back-off ask nothing.
            keyring.close()
            with keyring_daemon(s.env):
                deadline = time.monotonic() + BACK_OFF + 30
                n = 0
                while not self.rows(s):
                    self.assertLess(time.monotonic(), deadline, "nothing was archived after the keyring answered")
                    s.standin.run("add_message", id="false_alice@c.us_3EB0AFTER%04d" % n, text="After %d" % n,
                                  sender="Alice")
                    n += 1
                    try:
                        s.wait(lambda: self.rows(s), 3, "the message in the archive")
                    except TimeoutError:
                        pass


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
