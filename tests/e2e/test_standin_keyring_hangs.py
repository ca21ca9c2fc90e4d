"""A keyring that takes every call and never answers costs the archive only: with archiving
on and this build approved, a burst of message captures leaves the other asynchronous
commands answering at once, the keyring is asked once (its silence counts as no access
when the bound passes, and the back-off spares the queued captures, which then answer
false), a capture over the length limits is refused with its error without waiting, and
once a keyring answers the same run archives the next message."""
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

    @staticmethod
    def threads(s):
        return len(os.listdir("/proc/%d/task" % s.app.pid))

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
            # A burst of 1,000 captures waits behind that open in the archive's queue, not on
            # threads, and those beyond the queue's bound are dropped at once. The open ends
            # at the bound as no access; the back-off then answers the queued ones at once.
            message = {"message_id": "false_alice@c.us_3EB0WAITING", "chat": "Alice", "sender": "Alice",
                       "body": "Waiting", "timestamp": "[10:00, 1/1/2026] Alice:", "outgoing": False,
                       "deleted": False, "source": "dom"}
            threads_before = self.threads(s)
            burst = s.standin.command("invoke_many", cmd="archive_capture", args={"message": message}, count=1000)
            most = [threads_before]

            def burst_answered():
                most[0] = max(most[0], self.threads(s))
                return [r for r in s.standin.reports("done") if r.get("seq") == burst]

            # One over the length limits does not wait its turn: its error, not a dropped
            # capture's false.
            too_long = dict(message, message_id="false_alice@c.us_3EB0TOOLONG", body="x" * 16385)
            refused = s.standin.run("invoke", cmd="archive_capture", args={"message": too_long})["value"]
            self.assertEqual(refused, {"ok": False, "error": "message body is too long"})

            tally = s.wait(burst_answered, BOUND + 60, "the burst of captures to be answered")[0]["result"]
            waited = time.monotonic() - asked
            print("1,000 captures behind the silent keyring: %d threads before, at most %d; answered %r after %.2f s"
                  % (threads_before, most[0], tally, waited), file=sys.stderr)
            # None stored; the page's own captures may have used up the minute's rate already.
            self.assertTrue(tally["ok"], tally)
            self.assertEqual(sum(tally["value"].values()), 1000)
            self.assertLessEqual(set(tally["value"]), {"false", "error: archive capture rate limit exceeded"})
            self.assertLess(most[0], 64, "the captures took threads")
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
