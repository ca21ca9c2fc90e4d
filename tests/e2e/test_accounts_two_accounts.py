"""Two accounts, "default" named WhatsApp and acct-1 named Work, each with its window on the
web client: their unread counts add up in the tray and show per account in its menu, and a
notification from a window's page carries its account's name."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402

ACCOUNTS = {"accounts": [{"id": "default", "name": "WhatsApp", "order": 0, "store_uuid": None},
                         {"id": "acct-1", "name": "Work", "order": 1}],
            "next_seq": 2}


def two_pages(s):
    """The page loads of the two account windows (one start report each)."""
    loads = s.wait(lambda: len(s.standin.reports("start")) >= 2 and s.standin.reports("start"), 60,
                   "both account windows' pages")
    return [r["load"] for r in loads[:2]]


class TwoAccounts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from standin.session import started
        cls.session = started(notifications=True,
                              data_files={"accounts.json": json.dumps(ACCOUNTS).encode()})
        try:
            cls.page = cls.pages_by_account(cls.session)
        except BaseException:
            cls.session.__exit__(None, None, None)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)

    @staticmethod
    def pages_by_account(s):
        """Which page load is which account's: a count raised in one page shows in the tray
        menu next to that account's name."""
        first, second = two_pages(s)
        s.standin.run("set_title", to=first, title="(1) WhatsApp")
        menu = s.wait(lambda: [e for e in s.tray_menu() if e.endswith(" (1)")], 20, "a count in the tray menu")
        s.standin.run("set_title", to=first, title="WhatsApp")
        s.wait(lambda: s.tray().get("XAyatanaLabel") == "", 20, "the count to clear")
        return {"acct-1": first, "default": second} if menu == ["Work (1)"] else {"default": first, "acct-1": second}

    def test_unread_counts_add_up_in_the_tray_and_show_per_account(self):
        s = self.session
        try:
            s.standin.run("set_title", to=self.page["default"], title="(2) WhatsApp")
            s.standin.run("set_title", to=self.page["acct-1"], title="(5) WhatsApp")
            tray = s.wait(lambda: s.tray().get("XAyatanaLabel") == "7" and s.tray(), 20, "the tray to show 7")
            self.assertEqual((tray["Title"], tray["ToolTip"]), ("7", "7 unread — WhatsApp"))
            self.assertEqual(s.tray_menu()[:3], ["WhatsApp (2)", "Work (5)", "-"])
            # One account reads its chats: only its share leaves the total and its item.
            s.standin.run("set_title", to=self.page["default"], title="WhatsApp")
            s.wait(lambda: s.tray().get("XAyatanaLabel") == "5", 20, "the tray to show 5")
            self.assertEqual(s.tray_menu()[:2], ["WhatsApp", "Work (5)"])
        finally:
            for page in self.page.values():
                s.standin.run("set_title", to=page, title="WhatsApp")

    def test_notification_title_names_the_account(self):
        s = self.session
        for account in ("acct-1", "default"):
            self.assertTrue(s.standin.run("notify_page", to=self.page[account], title="Anna",
                                          body="from " + account)["ok"])
        shown = s.wait(lambda: len([n for n in s.notifications_shown() if n["summary"].endswith("Anna")]) >= 2
                       and s.notifications_shown(), 20, "both notifications")
        anna = sorted((n["summary"], n["body"]) for n in shown if n["summary"].endswith("Anna"))
        self.assertEqual(anna, [("WhatsApp: Anna", "from default"), ("Work: Anna", "from acct-1")])


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
