"""The injected scripts on the stand-in web client: they run at document start, before the
page's first script, on the real origin; on the offline error page nothing of them reaches
the native side."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main_script_has(text):
    """Whether the main page script's sources contain text (pieces land one by one)."""
    folder = os.path.join(ROOT, "page-scripts", "main")
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            if text in f.read():
                return True
    return False


class ScriptsOnTheWebClient(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from standin.session import started
        cls.session = started()
        cls.start = cls.session.standin.reports("start")[0]

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)

    def test_page_is_the_web_client_at_its_real_origin(self):
        self.assertEqual(self.start["origin"], "https://web.whatsapp.com")
        self.assertIn(("web.whatsapp.com:443", True), self.session.standin.proxy_log())
        # Besides the web client only the update host is asked for (and refused: no stand-in here).
        targets = {target for target, _ in self.session.standin.proxy_log()}
        self.assertEqual(targets - {"updates.orlenta-archive.org:443"}, {"web.whatsapp.com:443"})

    def test_every_script_ran_before_the_pages_first_script(self):
        traces = self.start["traces"]
        # The page's first script ran while the document was still loading.
        self.assertEqual(self.start["ready_state"], "loading")
        self.assertTrue(traces["page_api"], "the page API object")
        for piece in ("client_hints", "chrome_marker", "notification_override", "worker_tap"):
            self.assertTrue(traces["main"][piece], "main page script: " + piece)
        if main_script_has("__orlentaDropFeed"):
            self.assertTrue(traces["main"]["drop_feed"], "main page script: file-drop injector")
        self.assertTrue(traces["chat_list"], "resources/chat-list.js")
        self.assertTrue(traces["chat_files"], "resources/chat-files.js")
        self.assertTrue(traces["voice"], "the voice wrapper around resources/voice-transcript.js")
        # The voice script's start waits for the document like the page's own handler, and
        # having been added at document start, it runs first.
        self.assertGreaterEqual(self.start["at_content_loaded"]["transcribe_buttons"], 1)

    def test_scripts_act_on_the_page(self):
        s = self.session
        # The unread title reaches the native side (the tray), through the bridge's fallback:
        # the page's policy refused the command scheme in its main world.
        s.standin.run("set_title", title="(2) WhatsApp")
        s.wait(lambda: s.tray().get("XAyatanaLabel") == "2", 20, "the tray count from the page title")
        # The page's policy forbids inline script, like the real client's.
        self.assertEqual(s.standin.run("inline_script_runs"), {"ok": True, "value": False})
        refused = s.wait(lambda: [v for v in s.standin.reports("violation") if v["blocked"].startswith("ipc:")],
                         20, "the policy's refusal of the command scheme")
        self.assertTrue(all(v["directive"] == "connect-src" for v in refused), refused)
        # Commands made at document load leave in script order (update card, main page
        # script, link normaliser), as far as those scripts are in the program.
        order = ["update_notice", "set_unread", "take_whatsapp_links"]
        seen = [cmd for cmd in (v["blocked"].rsplit("/", 1)[-1] for v in refused) if cmd in order]
        firsts = [seen.index(cmd) for cmd in order if cmd in seen]
        self.assertEqual(firsts, sorted(firsts), seen)
        if main_script_has("archive: scan text_nodes="):
            s.wait(lambda: "js: archive: scan text_nodes=2 data_ids=3 recalled=0" in s.log(), 20,
                   "the message capture's first scan of the conversation")

    def test_scripts_run_again_on_every_page_load(self):
        s = self.session
        s.standin.run("set_title", title="(7) WhatsApp")
        s.wait(lambda: s.tray().get("XAyatanaLabel") == "7", 20, "the tray count before the reload")
        loads = len(s.standin.reports("start"))
        s.standin.run("reload")
        again = s.wait_for_page(after=loads)
        self.assertNotEqual(again["load"], self.start["load"])
        self.assertEqual(again["ready_state"], "loading")
        self.assertEqual(again["traces"], self.start["traces"])
        # The new page reports its own first title ("WhatsApp"), which clears the count.
        s.wait(lambda: s.tray().get("XAyatanaLabel") == "", 20, "the count of the reloaded page")


class ScriptsOnTheOfflineErrorPage(unittest.TestCase):
    def test_nothing_reaches_the_native_side_from_the_error_page(self):
        from standin.session import Session
        with Session(online=False) as s:
            s.wait_for_connection(tunnelled=False)
            # Long enough for the error page to load and for what a script on it would send
            # at once (the title report, the capture's first scan 250 ms in, page errors).
            with self.assertRaises(TimeoutError):
                s.wait(lambda: "js:" in s.log() or s.tray().get("XAyatanaLabel"), 4.0, "a message from the page")
            self.assertEqual(s.standin.reports(), [])
            # The same home once the web client is reachable: the scripts run and are heard.
            s.standin.online = True
            s.restart_app()
            start = s.wait_for_page()
            self.assertEqual(start["origin"], "https://web.whatsapp.com")
            self.assertTrue(start["traces"]["voice"] and start["traces"]["chat_files"])
            s.standin.run("set_title", title="(5) WhatsApp")
            s.wait(lambda: s.tray().get("XAyatanaLabel") == "5", 20, "the tray count on the web client")
            self.assertNotIn("text_nodes=0", s.log())


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
