"""The message archive as a person uses it, with the real keyring: archiving switched on in
the settings page, the archive window opened from there, keyring access allowed with the
page's button, the captured messages (the web client's conversation and one handed over
by the account page's own command call) listed decrypted, searched, and cleared after the
in-page confirmation. Pages are read through the accessibility bus and driven with the
pointer and the keyboard.

Set ORLENTA_E2E_SCREENSHOTS to a folder to keep a picture of the archive window."""
import json
import os
import re
import shutil
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402

SETTINGS_TITLE = "Orlenta Archive — Settings"
ARCHIVE_TITLE = "Orlenta Archive — Local message archive"
PAUSED = "Recording paused. Allow keyring access to resume."
RECORDS = re.compile(r"^(\d+) encrypted records · key in system keyring$")

MESSAGE = {"message_id": "false_phoenix@g.us_3EB0F00D0001", "chat": "Project Phoenix", "sender": "Maren Holt",
           "body": "Launch checklist <b>signed off</b>", "timestamp": "09:41, 12/12/2026",
           "outgoing": False, "deleted": False, "source": "dom"}


def record_count(nodes):
    """The count in the status line, or None while it shows something else."""
    for node in nodes:
        found = RECORDS.match(node["text"])
        if found:
            return int(found.group(1))
    return None


def shows(nodes, text):
    return any(node["text"] == text or node["name"] == text for node in nodes)


class ArchiveWindowEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from standin.session import started
        cls.session = started(keyring=True, accessibility=True)

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)

    def settings_file(self):
        try:
            with open(os.path.join(self.session.data_dir, "settings.json"), encoding="utf-8") as f:
                return json.load(f)
        except (FileNotFoundError, ValueError):
            return {}

    def archived_rows(self):
        path = os.path.join(self.session.data_dir, "message-archive.sqlite3")
        try:
            with sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5) as db:
                return db.execute("SELECT source, ciphertext FROM archived_messages").fetchall()
        except sqlite3.OperationalError:
            return []

    def capture(self, message):
        """The account page's archive_capture call: its outcome, {ok, value | error}."""
        return self.session.standin.run("invoke", cmd="archive_capture", args={"message": message})["value"]

    def keep_screenshot(self, page, name):
        folder = os.environ.get("ORLENTA_E2E_SCREENSHOTS")
        path = page.screenshot(os.path.join(self.session.folder, name))
        if folder:
            os.makedirs(folder, exist_ok=True)
            shutil.copy(path, os.path.join(folder, name))

    def test_switch_on_allow_access_see_search_and_clear(self):
        from standin.page import Page, container_text
        s = self.session

        # Archiving is switched on with the settings page's check box.
        s.tray_click("Settings")
        settings = Page(s, SETTINGS_TITLE)
        settings.wait_for(role="check box", name="Keep encrypted text snapshots locally")
        settings.click(settings.scrolled_to(role="check box", name="Keep encrypted text snapshots locally"))
        settings.wait_for(role="check box", name="Keep encrypted text snapshots locally", checked=True)
        settings.click(settings.scrolled_to(role="push button", name="Save"))
        s.wait(lambda: self.settings_file().get("archive_enabled") is True, what="archiving saved as on")

        # Without keyring access for this build the archive stays shut: captures answer false.
        self.assertEqual(self.capture(MESSAGE), {"ok": True, "value": False})
        self.assertFalse(os.path.exists(os.path.join(s.data_dir, "message-archive.sqlite3")))
        settings.click(settings.scrolled_to(role="push button", name="Open message archive…"))
        archive = Page(s, ARCHIVE_TITLE)
        nodes = archive.wait_until(lambda n: shows(n, PAUSED), "the paused status")
        self.assertFalse(shows(nodes, "Archiving is currently disabled. Enable it in Settings before receiving messages."))
        self.assertNotIn("enabled", archive.find_all(nodes, role="push button", name="Clear archive…")[0]["states"])

        archive.click(archive.find_all(nodes, role="push button", name="Allow keyring access")[0])
        nodes = archive.wait_until(lambda n: record_count(n) is not None, "the record count after access")
        self.assertFalse(archive.find_all(nodes, name="Allow keyring access"))

        # A capture from the account page's command call, and the web client's two text
        # messages captured by the page itself once its pause after the refusals ends.
        self.assertEqual(self.capture(MESSAGE), {"ok": True, "value": True})
        rows = s.wait(lambda: len(self.archived_rows()) == 3 and self.archived_rows(), 60, "three archived rows")
        for _, ciphertext in rows:
            self.assertNotIn(b"Launch checklist", ciphertext)

        archive.click(archive.find_all(role="push button", name="Refresh")[0])
        nodes = archive.wait_until(lambda n: record_count(n) == 3, "three records listed")
        cards = container_text(nodes, "article")
        self.assertEqual(len(archive.find_all(nodes, role="article")), 3, cards)
        # Each card: chat, sender, time, body, then account · source · saved time.
        self.assertIn("Project Phoenix\nMaren Holt\n09:41, 12/12/2026\nLaunch checklist <b>signed off</b>\n"
                      "WhatsApp · dom · saved ", cards)
        self.assertIn("] Alice:\nHello from the stand-in\nWhatsApp · dom · saved ", cards)
        self.assertIn("Alice\nYou\n", cards)  # the outgoing "Hi Alice"
        self.keep_screenshot(archive, "archive-window.png")

        # Search: only the matching card stays.
        archive.click(archive.find_all(nodes, role="entry", name="Search chat, sender, or message")[0])
        archive.type("PHOENIX")
        nodes = archive.wait_until(lambda n: len(archive.find_all(n, role="article")) == 1, "the search to filter")
        self.assertTrue(container_text(nodes, "article").startswith("Project Phoenix\n"))
        self.assertEqual(record_count(nodes), 3)

        # Clear, confirmed in the in-page dialog.
        archive.click(archive.find_all(nodes, role="push button", name="Clear archive…")[0])
        nodes = archive.wait_until(lambda n: shows(n, "Clear the local archive?"), "the confirmation")
        self.assertTrue(shows(nodes, "This permanently removes every locally archived message snapshot. "
                                     "Your WhatsApp chats are not changed."))
        archive.click(archive.find_all(nodes, role="push button", name="Clear archive")[0])
        # The count and the list are redrawn one after the other: wait for both.
        nodes = archive.wait_until(
            lambda n: record_count(n) == 0 and shows(n, "No archived messages match this view."),
            "the emptied archive and its note")
        self.assertFalse(archive.find_all(nodes, role="article"))
        self.assertNotIn("enabled", archive.find_all(nodes, role="push button", name="Clear archive…")[0]["states"])
        self.assertEqual(self.archived_rows(), [])

        # The archive stays open: the next capture fills it again.
        self.assertEqual(self.capture(dict(MESSAGE, message_id="false_phoenix@g.us_3EB0F00D0002")),
                         {"ok": True, "value": True})
        self.assertEqual(len(self.archived_rows()), 1)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
