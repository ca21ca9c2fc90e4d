"""Downloads in an account window, end to end: files the page downloads land numbered in
the Downloads folder beside what is there, each gets a receipt, the page and the
notification server hear of them, and the page can have one shown in the file manager. Files
saved while locked are told in one notice after unlocking."""
import os
import re
import sqlite3
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from support import waits  # noqa: E402
from support.default_handler import install_recording_handler, recorded  # noqa: E402

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support")
PASSWORD = "correct horse"
LOCKED = "^Orlenta Archive — Locked$"
ACCOUNT = "^Cadrelle$"
SAVED = " — saved to your Downloads folder."


def read_line(stream, timeout):
    return waits.line(stream, timeout, "a line from the file manager").strip()


class Downloads(unittest.TestCase):
    def setUp(self):
        from standin.session import Session
        from support.session_bus import GI_PYTHON
        self.session = Session(notifications=True, start=False).__enter__()
        self.addCleanup(self.session.__exit__, None, None, None)
        s = self.session
        self.folder = os.path.join(s.home, "Downloads")
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, "photo.jpg"), "w") as out:
            out.write("already here")
        self.file_manager = subprocess.Popen([GI_PYTHON, os.path.join(SUPPORT, "file_manager.py")], env=s.env,
                                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(self.file_manager.stdout.close)
        self.addCleanup(self.file_manager.wait, 10)
        self.addCleanup(self.file_manager.terminate)
        self.assertEqual(read_line(self.file_manager.stdout, 20), "ready")
        s.start_app()
        s.wait_for_page()

    def receipts(self):
        path = os.path.join(self.session.data_dir, "download-receipts.sqlite3")
        db = sqlite3.connect("file:" + path + "?mode=ro", uri=True)
        try:
            return db.execute("SELECT id, account, path FROM downloads ORDER BY id").fetchall()
        finally:
            db.close()

    def test_two_downloads_of_one_name_are_numbered_recorded_and_revealed(self):
        s = self.session
        for text in ("first bytes", "second bytes"):
            self.assertTrue(s.standin.run("receive_file", name="photo.jpg", type="image/jpeg", text=text)["ok"])
        numbered = [os.path.join(self.folder, n) for n in ("photo (1).jpg", "photo (2).jpg")]
        receipts = s.wait(lambda: len(self.receipts()) == 2 and self.receipts(), 30, "two receipts")
        self.assertEqual(sorted(os.listdir(self.folder)), ["photo (1).jpg", "photo (2).jpg", "photo.jpg"])
        contents = {}
        for path in numbered:
            with open(path) as f:
                contents[path] = f.read()
        self.assertEqual(sorted(contents.values()), ["first bytes", "second bytes"])
        with open(os.path.join(self.folder, "photo.jpg")) as f:
            self.assertEqual(f.read(), "already here")
        self.assertEqual([r[1] for r in receipts], ["wa-default", "wa-default"])
        self.assertEqual(sorted(r[2] for r in receipts), numbered)

        hooks = s.wait(lambda: len(s.standin.reports("hook")) == 2 and s.standin.reports("hook"), 20,
                       "the page to hear of both files")
        records = sorted((h["value"] for h in hooks), key=lambda r: r["id"])
        for record, (rid, _, path) in zip(records, receipts):
            self.assertEqual(set(h["hook"] for h in hooks), {"__orlentaDownloaded"})
            self.assertEqual(record["id"], rid)
            self.assertEqual(record["name"], os.path.basename(path))
            self.assertTrue(record["source"].startswith("blob:https://web.whatsapp.com/"), record)

        notices = s.wait(lambda: len([n for n in s.notifications_shown() if n["summary"] == "Download complete"]) == 2
                         and s.notifications_shown(), 20, "two download notices")
        self.assertEqual(sorted(n["body"] for n in notices if n["summary"] == "Download complete"),
                         [os.path.basename(p) + " — saved to your Downloads folder." for p in numbered])

        first_id, _, first_path = receipts[0]
        answer = s.standin.run("invoke", cmd="reveal_download", args={"id": first_id})
        self.assertEqual(answer["value"], {"ok": True, "value": None})
        self.assertEqual(read_line(self.file_manager.stdout, 20),
                         "file://" + first_path.replace(" ", "%20"))

        # Moved away and another file put under its name: no longer shown.
        os.rename(first_path, first_path + ".moved")
        with open(first_path, "w") as out:
            out.write("someone else's")
        answer = s.standin.run("invoke", cmd="reveal_download", args={"id": first_id})
        self.assertEqual(answer["value"], {"ok": False, "error": "missing"})
        log = s.log()
        self.assertIn("download: requested scheme=blob dest_abs=true", log)
        self.assertIn("download: finished success=true path_known=true", log)

    def test_names_that_are_not_plain_text_are_saved_cleaned_and_the_page_stays(self):
        s = self.session
        long_name = "\u00e9" * 148 + ".txt"  # 300 bytes
        self.assertEqual(len(long_name.encode()), 300)
        for download in [
            dict(name="x\ny.html", type="text/html", text="<h1>shown in place of the chat</h1>"),
            dict(name=long_name, type="text/plain", text="long"),
            dict(name="report\u202efdp.exe", type="application/octet-stream", text="disguised"),
        ]:
            self.assertTrue(s.standin.run("receive_file", **download)["ok"])
        # Set as an attribute, the line break reaches the engine, which drops the name and
        # loads the file as a page; the load's end cancels the page's report of the command.
        s.standin.command("receive_file", name="z\nw.html", type="text/html", text="<h1>loaded as a page</h1>",
                          attribute=True)
        saved_names = ["download", "report_fdp.exe", "x_y.html", "\u00e9" * 120 + ".txt"]
        receipts = s.wait(lambda: len(self.receipts()) == len(saved_names) and self.receipts(), 30,
                          "a receipt for each download")

        self.assertEqual(sorted(os.listdir(self.folder)), sorted(saved_names + ["photo.jpg"]))
        self.assertEqual(sorted(os.path.basename(r[2]) for r in receipts), sorted(saved_names))
        for _, _, path in receipts:
            self.assertTrue(os.path.isfile(path), path)
            self.assertLessEqual(len(os.path.basename(path).encode()), 255)
        with open(os.path.join(self.folder, "x_y.html")) as f:
            self.assertEqual(f.read(), "<h1>shown in place of the chat</h1>")

        # The window still holds the web client: its one page load answers, and no other began.
        self.assertIsNotNone(s.standin.run("element_text", selector="#side").get("value"))
        self.assertEqual(len(s.standin.reports("start")), 1)

    def test_long_names_the_server_offers_are_saved_shortened_with_receipts(self):
        s = self.session
        offered = [chr(ord("b") + i) * (n - 4) + ".bin" for i, n in enumerate((240, 244, 245, 250, 255))]
        # offered name -> saved name: the engine first writes to the name plus ".wkdownload",
        # so a saved name keeps 11 of the file system's 255 bytes free.
        expected = {name: name if len(name) <= 244 else name[:240] + ".bin" for name in offered}
        long_archive = "x" + "\u00e9" * 196 + ".tar.gz"
        self.assertEqual(len(long_archive.encode()), 400)
        expected[long_archive] = "x" + "\u00e9" * 118 + ".tar.gz"
        for name in expected:
            self.assertTrue(s.standin.run("fetch_file", name=name, text="bytes of " + name[:1])["ok"])
        # Every download ends with a log line, saved or not.
        s.wait(lambda: s.log().count("download: finished") == len(expected), 30, "each download to end")
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(list(expected.values()) + ["photo.jpg"]))
        self.assertNotIn("download: finished success=false", s.log())
        s.wait(lambda: [n["summary"] for n in s.notifications_shown()] == ["Download complete"] * len(expected), 20,
               "a notice of each saved file")
        receipts = s.wait(lambda: len(self.receipts()) == len(expected) and self.receipts(), 20,
                          "a receipt for each download")
        self.assertEqual(sorted(os.path.basename(r[2]) for r in receipts), sorted(expected.values()))
        for name, saved in expected.items():
            self.assertLessEqual(len(saved.encode()), 255)
            with open(os.path.join(self.folder, saved)) as f:
                self.assertEqual(f.read(), "bytes of " + name[:1])

    def test_a_data_file_is_saved_when_the_user_clicked_it_and_never_shown(self):
        s = self.session
        # The page's own script alone: neither saved nor shown.
        self.assertTrue(s.standin.run("navigate", url="data:text/plain;charset=utf-8,scripted%20data")["ok"])
        box = s.standin.run("overlay_link", href="data:text/plain;charset=utf-8,clicked%20data")["value"]
        window = s.windows("^Cadrelle$")[0]
        for args in (["windowfocus", "--sync", window],
                     ["mousemove", "--window", window, str(int(box["x"] + box["width"] / 2)),
                      str(int(box["y"] + box["height"] / 2)), "click", "1"]):
            waits.run(["xdotool", *args], env=s.env, check=True, capture_output=True)
        receipts = s.wait(lambda: self.receipts(), 30, "a receipt for the clicked file")
        self.assertEqual(len(receipts), 1)
        path = receipts[0][2]
        with open(path) as f:
            self.assertEqual(f.read(), "clicked data")
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(["photo.jpg", os.path.basename(path)]))
        self.assertIsNotNone(s.standin.run("element_text", selector="#side").get("value"))
        self.assertEqual(len(s.standin.reports("start")), 1)


class SavedWhileLocked(unittest.TestCase):
    def test_files_saved_while_locked_are_told_in_one_notice_after_unlocking(self):
        import harness
        from standin.session import Session
        lock_file = harness.app_lock_file(PASSWORD, lock_on_launch=False).encode()
        with Session(notifications=True, data_files={"app-lock.json": lock_file}) as s:
            s.wait_for_page()

            def notices():
                return [(n["summary"], n["body"]) for n in s.notifications_shown() if "Download" in n["summary"]]

            def lock():
                s.wait(lambda: "Lock now" in s.tray_menu(), 20, "the tray's lock item")
                s.tray_click("Lock now")
                return s.wait(lambda: s.windows(LOCKED), 20, "the lock window")[0]

            lock_window = lock()
            for name in ("one.txt", "two.txt"):
                held = s.log().count("download: no notice while locked")
                self.assertTrue(s.standin.run("receive_file", name=name, text="saved while locked")["ok"])
                s.wait(lambda: s.log().count("download: no notice while locked") > held, 30, "the end of " + name)
            self.assertEqual(sorted(os.listdir(os.path.join(s.home, "Downloads"))), ["one.txt", "two.txt"])
            self.assertEqual(notices(), [])

            s.unlock_by_typing(lock_window, PASSWORD, ACCOUNT)
            held_notice = ("Download complete", "one.txt, two.txt" + SAVED)
            s.wait(lambda: notices() == [held_notice], 20, "the one notice of the files saved while locked")

            # Locked again with nothing saved: the unlock tells nothing, and a file saved after it
            # is told as usual.
            s.unlock_by_typing(lock(), PASSWORD, ACCOUNT)
            self.assertTrue(s.standin.run("receive_file", name="after.txt", text="saved unlocked")["ok"])
            s.wait(lambda: len(notices()) > 1, 20, "the notice of the file saved after unlocking")
            self.assertEqual(sorted(notices()), sorted([held_notice, ("Download complete", "after.txt" + SAVED)]))


def no_folder_handler(s):
    """Takes every application for folders away from the session."""
    os.makedirs(os.path.join(s.home, ".config"), exist_ok=True)
    listed = subprocess.run(["gio", "mime", "inode/directory"], env=s.env, capture_output=True, text=True,
                            timeout=30).stdout
    entries = sorted(set(re.findall(r"^\s+(\S+\.desktop)$", listed, re.M)))
    with open(os.path.join(s.home, ".config", "mimeapps.list"), "w") as f:
        f.write("[Removed Associations]\ninode/directory=%s\n" % "".join(e + ";" for e in entries))
    listed = subprocess.run(["gio", "mime", "inode/directory"], env=s.env, capture_output=True, text=True,
                            timeout=30).stdout
    assert "No default applications" in listed and not re.search(r"\.desktop$", listed, re.M), listed


class ShownWithoutAFileManager(unittest.TestCase):
    def test_the_folder_opens_in_the_default_handler_or_the_page_hears_it_could_not(self):
        from standin.session import Session
        with Session(start=False) as s:
            folder = os.path.join(s.home, "Downloads")
            os.makedirs(folder)
            no_folder_handler(s)
            s.start_app()
            s.wait_for_page()
            self.assertTrue(s.standin.run("receive_file", name="photo.jpg", type="image/jpeg", text="bytes")["ok"])
            hook = s.wait(lambda: s.standin.reports("hook"), 30, "the page to hear of the file")[0]
            self.assertEqual(hook["hook"], "__orlentaDownloaded")

            def reveal():
                return s.standin.run("invoke", cmd="reveal_download", args={"id": hook["value"]["id"]})["value"]

            # No file manager on the bus and nothing on the desktop opens folders: the page
            # hears that the file was not shown.
            self.assertEqual(reveal(), {"ok": False, "error": "not shown"})

            # With a default handler for folders, the file's folder opens in it (once the
            # application has seen the new entry).
            record = os.path.join(s.home, "folders-opened.txt")
            install_recording_handler(s.home, "folders", ["inode/directory"], record)
            s.wait(lambda: reveal() == {"ok": True, "value": None}, 20, "the reveal to succeed")
            s.wait(lambda: recorded(record), 20, "the folder handed to the default handler")
            self.assertEqual(recorded(record), [folder])


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
