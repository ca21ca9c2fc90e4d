"""A second account gets its data-store identifier written at start, and its window keeps
its website data in a store of its own: what one account's page puts in local storage the
other's never sees, in this run or the next. Removing the account from the settings page
removes its store for good."""
import json
import os
import stat
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402

ACCOUNTS = {"accounts": [{"id": "default", "name": "WhatsApp", "order": 0, "store_uuid": None},
                         {"id": "acct-1", "name": "Work", "order": 1}],
            "next_seq": 2}


def uuid_text(uuid):
    h = bytes(uuid).hex()
    return "-".join((h[:8], h[8:12], h[12:16], h[16:20], h[20:]))


class DataStores(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from standin.session import started
        cls.session = started(data_files={"accounts.json": json.dumps(ACCOUNTS).encode()})

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)

    def pages(self, after=0):
        """The page loads of both account windows from the `after`-th start report on."""
        s = self.session
        starts = s.wait(lambda: len(s.standin.reports("start")) >= after + 2 and s.standin.reports("start"),
                        60, "both account windows' pages")
        return [r["load"] for r in starts[after:after + 2]]

    def storage(self, page, key, value=None):
        result = self.session.standin.run("local_storage", to=page, key=key, value=value)
        self.assertTrue(result["ok"], result)
        return result["value"]

    def test_identifier_is_written_at_start_and_names_the_store(self):
        s = self.session
        self.pages()
        with open(os.path.join(s.data_dir, "accounts.json"), encoding="utf-8") as f:
            saved = json.load(f)
        default, work = saved["accounts"]
        self.assertEqual((default["id"], default["store_uuid"]), ("default", None))
        uuid = work["store_uuid"]
        self.assertEqual(len(uuid), 16)
        self.assertTrue(all(isinstance(b, int) and 0 <= b <= 255 for b in uuid), uuid)
        self.assertEqual((uuid[6] >> 4, uuid[8] >> 6), (4, 2))  # laid out like a version-4 UUID
        self.assertEqual(saved["next_seq"], 2)
        self.assertTrue(os.path.isdir(os.path.join(s.data_dir, "webdata", uuid_text(uuid))))

    def test_local_storage_is_per_account(self):
        s = self.session
        first, second = self.pages()
        self.assertEqual(self.storage(first, "who", "first"), "first")
        self.assertIsNone(self.storage(second, "who"))
        self.assertEqual(self.storage(second, "who", "second"), "second")
        self.assertEqual(self.storage(first, "who"), "first")
        # Each store kept its own value across a restart (one shared store would answer the
        # last write in both windows).
        before = len(s.standin.reports("start"))
        s.restart_app()
        again = self.pages(after=before)
        self.assertEqual(sorted(self.storage(page, "who") for page in again), ["first", "second"])


WORK_STORE = list(range(0x10, 0x20))
REMOVABLE = {"accounts": [{"id": "default", "name": "WhatsApp", "order": 0, "store_uuid": None},
                          {"id": "acct-1", "name": "Work", "order": 1, "store_uuid": WORK_STORE}],
             "next_seq": 2}
SETTINGS = "Orlenta Archive — Settings"


class RemovedAccount(unittest.TestCase):
    def test_a_removed_accounts_store_is_removed_for_good(self):
        from standin.page import Page
        from standin.session import Session
        with Session(accessibility=True, args=["--settings"],
                     data_files={"accounts.json": json.dumps(REMOVABLE).encode()}) as s:
            loads = s.wait(lambda: len(s.standin.reports("start")) >= 2 and s.standin.reports("start"), 60,
                           "both account windows' pages")
            # Both pages keep something, so each store has its storage on disk.
            for page in [r["load"] for r in loads[:2]]:
                self.assertTrue(s.standin.run("local_storage", to=page, key="kept", value="x")["ok"])
            webdata = os.path.join(s.data_dir, "webdata")
            store = os.path.join(webdata, uuid_text(WORK_STORE))
            s.wait(lambda: os.path.isdir(os.path.join(store, "storage")), 30, "the account's storage on disk")

            settings = Page(s, SETTINGS)
            removes = s.wait(lambda: len(settings.find_all(role="push button", name="Remove")) == 2
                             and settings.find_all(role="push button", name="Remove"), 60, "both accounts' Remove")
            settings.click(removes[1])  # Work's, after WhatsApp's
            # The confirmation is modal: the page's own buttons leave the tree meanwhile.
            settings.wait_for(role="dialog", name='Remove "Work"?')
            confirm = settings.wait_for(role="push button", name="Remove")
            settings.click(confirm)
            s.wait(lambda: "accounts: the web data of a removed account is gone" in s.log(), 60,
                   "the engine to let go of the store and the store removed")
            self.assertFalse(os.path.exists(store), sorted(os.listdir(store)) if os.path.isdir(store) else "")
            # Nothing of the engine's makes it again afterwards: watched for a few seconds.
            with self.assertRaises(TimeoutError, msg="the store was made again"):
                s.wait(lambda: os.path.exists(store), 5, "the store made again")
            # What is left stays private.
            default_store = os.path.join(webdata, "default")
            for folder in (webdata, default_store):
                self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700, folder)
            with open(os.path.join(s.data_dir, "accounts.json"), encoding="utf-8") as f:
                self.assertEqual([a["id"] for a in json.load(f)["accounts"]], ["default"])


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
