"""WhatsApp links end to end on the stand-in web client: links handed to the application (by
a second launch, by the browser companion's host mode, several at once, while locked) reach
the page's link router, links the page would open elsewhere go to the desktop's default
browser instead of taking over the account window, a foreign frame cannot put a page of
its own (nor a blank one) in the account window, and one that keeps sending the window to
another site opens nothing (locked or not) while that site hears nothing."""
import json
import os
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from support.default_handler import install_recording_handler, recorded  # noqa: E402

ORIGIN = "chrome-extension://pacmlnoehgkdbfiajhlpcnedmbokafgi/"
ACCOUNT = "^Cadrelle$"
LOCKED = "^Orlenta Archive — Locked$"


def parsed(s):
    """The links the page's router was asked to parse, in order."""
    return [r["link"] for r in sorted(s.standin.reports("link_parsed"), key=lambda r: (r["load"], r["n"]))]


def wait_parsed(s, count, what):
    return s.wait(lambda: len(parsed(s)) >= count and parsed(s), 30, what)


def install_browser(home):
    """A throwaway default browser for http and https that records what it is given."""
    record = os.path.join(home, "browser-opened.txt")
    install_recording_handler(home, "browser", ["x-scheme-handler/http", "x-scheme-handler/https"], record)
    return record


opened_in_browser = recorded


def xdotool(s, *args):
    subprocess.run(["xdotool", *args], env=s.env, check=True, capture_output=True, timeout=30)


def click_box(s, box, part=0.5):
    """A person's click on a box of the account window's page, `part` of the way down."""
    window = s.windows(ACCOUNT)[0]
    xdotool(s, "windowfocus", "--sync", window)
    xdotool(s, "mousemove", "--window", window, str(int(box["x"] + box["width"] / 2)),
            str(int(box["y"] + box["height"] * part)), "click", "1")


FOREIGN = "http://foreign.example/landing"  # where the foreign frame's link goes


PUSHER = {"in_frame": True, "frame_src": "/takeover-frame.html#web-every", "sandbox": "allow-scripts allow-top-navigation"}


def sends_the_window_away(s, times):
    """Lays a foreign frame over the page that sends the whole window to another site
    (http://foreign.example/pushed) five times a second; answers once it has reported `times`
    tries, and takes it away again."""
    tries = len(s.standin.reports("takeover"))
    s.standin.run("overlay_link", **PUSHER)
    s.wait(lambda: len(s.standin.reports("takeover")) >= tries + times, 30, "%d tries of the frame" % times)
    s.standin.run("overlay_link", href="#")  # the frame goes with the overlay it replaces


def asked_of(s, host):
    """What the proxy was asked for that names the host: what that site would have received."""
    return [target for target, _ in s.standin.proxy_log() if host in target]


class WithBrowser(unittest.TestCase):
    """One run of the application for the whole class, the throwaway browser its default."""
    session_options = {}  # more for the Session

    @classmethod
    def prepare(cls):
        """What the class puts in place before the application starts."""

    @classmethod
    def setUpClass(cls):
        from standin.session import Session
        cls.session = Session(start=False, **cls.session_options).__enter__()
        try:
            cls.record = install_browser(cls.session.home)
            cls.prepare()
            cls.session.start_app()
            cls.start = cls.session.wait_for_page()
        except BaseException:
            cls.session.__exit__(None, None, None)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)


class LinksIntoThePage(WithBrowser):

    def test_a_second_launch_link_reaches_the_router_with_the_whatsapp_scheme(self):
        s = self.session
        before = len(parsed(s))
        self.assertEqual(s.launch_again(["whatsapp-smb://send?phone=4915112345678&text=hi%20there"]), 0)
        links = wait_parsed(s, before + 1, "the link at the router")
        self.assertEqual(links[before:], ["whatsapp://send?phone=4915112345678&text=hi%20there"])

    def test_several_links_at_once_arrive_in_their_order(self):
        s = self.session
        before = len(parsed(s))
        given = ["whatsapp://send?phone=1", "https://example.org/not-a-link", "https://wa.me/15551234567?text=two",
                 "whatsapp-consumer://send?phone=3"]
        self.assertEqual(s.launch_again(given), 0)
        links = wait_parsed(s, before + 3, "three links at the router")
        self.assertEqual(links[before:], ["whatsapp://send?phone=1", "https://wa.me/15551234567?text=two",
                                          "whatsapp://send?phone=3"])

    def test_a_link_from_the_browser_companion_reaches_the_running_page(self):
        s = self.session
        before = len(parsed(s))
        body = json.dumps({"url": "https://chat.whatsapp.com/AbCdEf"}).encode()
        from standin.session import executable
        host = subprocess.run([executable(), ORIGIN], input=struct.pack("=I", len(body)) + body, env=s.env,
                              cwd=s.home, capture_output=True, timeout=60)
        self.assertEqual(host.stdout, struct.pack("=I", 16) + b'{"handled":true}')
        links = wait_parsed(s, before + 1, "the companion's link at the router")
        self.assertEqual(links[before:], ["https://chat.whatsapp.com/AbCdEf"])

    def overlay(self, **link):
        s = self.session
        box = s.standin.run("overlay_link", **link)["value"]
        if link.get("in_frame"):
            self.assertTrue(s.standin.run("frame_link_ready")["value"])
        return box

    def click(self, box):
        click_box(self.session, box)

    def click_overlay(self, **link):
        self.click(self.overlay(**link))

    def test_a_foreign_frame_cannot_take_the_window_to_a_page_it_made(self):
        s = self.session
        for sandbox, when in (("allow-top-navigation", "now"), ("allow-top-navigation-by-user-activation", "click")):
            with self.subTest(sandbox=sandbox):
                attempts = len(s.standin.reports("takeover"))
                loads = len(s.standin.reports("start"))
                box = self.overlay(in_frame=True, frame_src="/takeover-frame.html#blob-" + when,
                                   sandbox="allow-scripts " + sandbox)
                if when == "click":
                    self.click(box)
                attempt = s.wait(lambda: s.standin.reports("takeover")[attempts:], 30, "the frame's attempt")[0]
                self.assertTrue(attempt["target"].startswith("blob:null/"), attempt)
                # The web client stayed: the same load answers, and the frame's page, a fake
                # sign-in form, never showed (it would have fetched its script at once).
                self.assertTrue(s.standin.run("traces")["ok"])
                self.assertEqual(len(s.standin.reports("start")), loads)
                self.assertNotIn(("GET", "/standin/takeover-page.js"), s.standin.requests())

    def test_a_foreign_frame_that_blanks_the_window_leaves_the_web_client(self):
        s = self.session
        loads = len(s.standin.reports("start"))
        tries = len(s.standin.reports("takeover"))
        s.standin.run("overlay_link", in_frame=True, frame_src="/takeover-frame.html#about-every",
                      sandbox="allow-scripts allow-top-navigation")
        # Five tries, 200 ms apart: a window that blanked, or loaded the web client again,
        # would have taken the frame away after the first.
        s.wait(lambda: len(s.standin.reports("takeover")) >= tries + 5, 30, "five tries of the frame")
        s.standin.run("overlay_link", href="#")
        self.assertTrue(s.standin.run("traces")["ok"])
        self.assertEqual(len(s.standin.reports("start")), loads)

    def test_links_the_page_opens_elsewhere_go_to_the_default_browser(self):
        s = self.session
        before = len(opened_in_browser(self.record))
        windows = s.windows(".", visible_only=False)
        loads = len(s.standin.reports("start"))
        # A link that would open a new tab.
        self.click_overlay(href="https://example.org/news", target="_blank")
        s.wait(lambda: "https://example.org/news" in opened_in_browser(self.record), 30,
               "the throwaway browser given the link")
        # A foreign frame's link that would take the whole window to another site.
        self.click_overlay(href="", in_frame=True)
        s.wait(lambda: "http://foreign.example/landing" in opened_in_browser(self.record), 30,
               "the throwaway browser given the frame's link")
        # The page stayed: the same load still answers, no window was added.
        self.assertTrue(s.standin.run("traces")["ok"])
        self.assertEqual(len(s.standin.reports("start")), loads)
        self.assertEqual(sorted(s.windows(".", visible_only=False)), sorted(windows))
        self.assertEqual(opened_in_browser(self.record)[before:],
                         ["https://example.org/news", "http://foreign.example/landing"])


    def test_a_frame_that_keeps_sending_the_window_away_opens_nothing_but_a_click_does(self):
        s = self.session
        opened = len(opened_in_browser(self.record))
        loads = len(s.standin.reports("start"))
        sends_the_window_away(s, 15)
        # A person's click on a foreign frame's link that would take the whole window away.
        self.click_overlay(href="", in_frame=True)
        s.wait(lambda: opened_in_browser(self.record)[opened:], 30, "the throwaway browser given the clicked link")
        self.assertEqual(opened_in_browser(self.record)[opened:], [FOREIGN])
        # The site itself never heard of it, and the web client stayed.
        self.assertEqual(asked_of(s, "foreign.example"), [])
        self.assertTrue(s.standin.run("traces")["ok"])
        self.assertEqual(len(s.standin.reports("start")), loads)
        self.assertIn("links: a page's move to another site was refused; no click of the user started it", s.log())


class LinksWhileLocked(unittest.TestCase):
    def test_the_lock_window_shows_and_the_link_arrives_after_unlocking(self):
        import harness
        from standin.session import Session
        lock_file = harness.app_lock_file("correct horse").encode()
        with Session(data_files={"app-lock.json": lock_file}) as s:
            lock = s.wait(lambda: s.windows(LOCKED), 60, "the lock window")[0]
            self.assertEqual(s.launch_again(["whatsapp://send?phone=777"]), 0)
            s.wait_for_page()  # the hidden account window loads its page all the same
            self.assertEqual(s.windows(ACCOUNT), [])
            self.assertEqual(s.windows(LOCKED), [lock])
            self.assertEqual(parsed(s), [])

            s.unlock_by_typing(lock, "correct horse", ACCOUNT)
            links = wait_parsed(s, 1, "the link at the router after unlocking")
            self.assertEqual(links, ["whatsapp://send?phone=777"])

    def test_a_frame_that_keeps_sending_the_hidden_window_away_opens_nothing(self):
        import harness
        from standin.session import Session
        lock_file = harness.app_lock_file("correct horse").encode()
        with Session(data_files={"app-lock.json": lock_file}, start=False) as s:
            record = install_browser(s.home)
            s.start_app()
            s.wait(lambda: s.windows(LOCKED), 60, "the lock window")
            s.wait_for_page()  # the hidden account window loads its page all the same
            # In a hidden window the engine lets only the frame's first few reports out.
            sends_the_window_away(s, 3)
            self.assertTrue(s.standin.run("traces")["ok"])
            self.assertEqual(opened_in_browser(record), [])
            self.assertEqual(asked_of(s, "foreign.example"), [])
            self.assertEqual(s.windows(ACCOUNT), [])
            self.assertIn("links: a page's link to another site was refused while locked", s.log())


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
