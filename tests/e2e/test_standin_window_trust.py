"""No frame moves the window through trust it earns with a child frame of its own (a reload, a
redirect, a walk back and forward) or through the window's history, end to end on the stand-in
web client: each attack leaves the same page load in place, and a person's click that moved
only a frame's child lends nothing to that frame's later move of the whole window. A frame's
move that fails (no answer, an oversized request) leaves the page as it was too. The web
client's own moves go on: its reload, its deep link, its link, a redirect of its own move, its
own step back, and the tray's Reload."""
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from support import waits  # noqa: E402
from test_standin_links import WithBrowser, click_box, opened_in_browser  # noqa: E402

WEB = "https://web.whatsapp.com"
DEEP = WEB + "/send?phone=15550001&text=hi"
SANDBOX = "allow-scripts allow-top-navigation"


def redirect(site, to):
    return site + "/standin/redirect?" + urllib.parse.urlencode({"to": to})


def reloading_child(site, to):
    """A child that reloads itself once, its reload redirected to `to`."""
    reloading_child.made += 1
    return site + "/standin/reloaded-redirect?" + urllib.parse.urlencode({"id": reloading_child.made, "to": to})


reloading_child.made = 0


def walking_child(site, addresses):
    """A child that walks to each address in turn (the last may be any page)."""
    address = addresses[-1]
    for step in reversed(addresses[:-1]):
        address = step + "&walk=" + urllib.parse.quote(address, safe="")
    return site + "/nav-child.html?walk=" + urllib.parse.quote(address, safe="")


def frame_src(site, child=None, steps=()):
    args = ([("child", child)] if child else []) + [("do", step) for step in steps]
    return site + "/nav-frame.html#" + urllib.parse.urlencode(args)


class NoTrustThroughAFramesChild(WithBrowser):
    session_options = {"other_site": True}

    def mark(self):
        s = self.session
        return s.standin.run("marker", value="load %d" % len(s.standin.reports("start")))["value"]

    def frame(self, src, sandbox=SANDBOX):
        """Lays the frame over the page and answers its box; run_frame waits for its steps."""
        s = self.session
        self.done_before = len(s.standin.reports("frame_done"))
        return s.standin.run("overlay_link", in_frame=True, sandbox=sandbox, frame_src=src)["value"]

    def frame_finished(self):
        s = self.session
        loads = len(s.standin.reports("start"))
        # The frame reports its end from a pause after its last step: a window that took its
        # move would have loaded a page and taken the frame away first.
        s.wait(lambda: s.standin.reports("frame_done")[self.done_before:] or len(s.standin.reports("start")) > loads,
               60, "the frame's steps")
        self.assertEqual(len(s.standin.reports("start")), loads, "the window loaded a page")
        self.assertNotIn("error", s.standin.reports("frame_done")[self.done_before])

    def assert_same_page_load(self, marker, loads):
        s = self.session
        self.assertEqual(s.standin.run("marker")["value"], marker)
        self.assertEqual(len(s.standin.reports("start")), loads)

    def test_a_frame_earns_nothing_for_the_window(self):
        s = self.session
        other = s.other_site.origin
        tail = ["pause:3500"]
        cases = [
            ("sandboxed frame, child reloaded then redirected to a chat link", SANDBOX,
             frame_src(WEB, reloading_child(WEB, DEEP), ["loads:2", *tail, "top:" + DEEP, "pause:1500"])),
            ("sandboxed frame, child reloaded then redirected to the web client", SANDBOX,
             frame_src(WEB, reloading_child(WEB, WEB + "/?from=frame"),
                       ["loads:2", *tail, "top:" + WEB + "/?from=frame", "pause:1500"])),
            ("frame of another site, its child there reloaded then redirected", "none",
             frame_src(other, reloading_child(other, DEEP), ["loads:2", *tail, "top:" + DEEP, "pause:1500"])),
            ("child walked to a chat link, back and forward", SANDBOX,
             frame_src(WEB, walking_child(WEB, [WEB + "/nav-child.html?plain", DEEP]),
                       ["loads:3", "back", "forward", "top:" + DEEP, "pause:1500"])),
        ]
        for what, sandbox, src in cases:
            with self.subTest(what):
                marker, loads = self.mark(), len(s.standin.reports("start"))
                self.frame(src, sandbox)
                self.frame_finished()
                self.assert_same_page_load(marker, loads)

    def test_a_frames_move_that_fails_leaves_the_page(self):
        s = self.session
        other = s.other_site.origin
        # A request no server answers: the connection ends, or one too long for any server.
        for what, move in (("the connection ended", "top:" + WEB + "/standin/hangup"),
                           ("an oversized request", "top-long:3000000")):
            for frame, sandbox, site in (("a sandboxed frame", SANDBOX, WEB), ("a frame of another site", "none", other)):
                with self.subTest(what, frame=frame):
                    marker, loads = self.mark(), len(s.standin.reports("start"))
                    self.frame(frame_src(site, steps=[move, "pause:3000"]), sandbox)
                    self.frame_finished()
                    self.assert_same_page_load(marker, loads)

    def test_the_pages_own_failed_reload_shows_the_engines_page_until_reload(self):
        s = self.session
        loads = len(s.standin.reports("start"))
        failures = s.log().count("did not load")
        s.standin.hang_up = True
        try:
            s.standin.command("reload")
            s.wait(lambda: s.log().count("did not load") > failures, 30, "the reload's failure in the log")
            # The engine's page about it is the page's own: it stays, and nothing loads again by itself.
            with self.assertRaises(waits.WaitTimeout):
                waits.until(lambda: s.log().count("did not load") > failures + 1, 3,
                            "the window loading its page again by itself")
        finally:
            s.standin.hang_up = False
        self.assertEqual(len(s.standin.reports("start")), loads)
        s.tray_click("Reload")
        s.wait_for_page(after=loads)

    def test_a_frame_cannot_walk_the_windows_history(self):
        s = self.session
        # The page moves itself on, so the window has a page behind this one.
        loads = len(s.standin.reports("start"))
        s.standin.command("navigate", url="/send?phone=15550001&text=own-move")
        s.wait_for_page(after=loads)
        marker, loads = self.mark(), len(s.standin.reports("start"))
        self.frame(frame_src(WEB, steps=["go:-1", "pause:2000"]))
        self.frame_finished()
        self.assert_same_page_load(marker, loads)
        # The page's own steps go: back, then with history.go forward and back again.
        for op, args in (("go_back", {}), ("go", {"steps": 1}), ("go", {"steps": -1})):
            with self.subTest(op, **args):
                loads = len(s.standin.reports("start"))
                s.standin.command(op, **args)
                s.wait_for_page(after=loads)

    def test_a_click_that_moved_only_the_frames_child_lends_nothing_later(self):
        s = self.session
        to = s.other_site.origin + "/nav-child.html?kid"
        opened = len(opened_in_browser(self.record))
        box = self.frame(frame_src(WEB, WEB + "/nav-child.html",
                                   ["loads:1", "kid-link:" + to, "pause:3000", "top:" + to, "pause:1500"]))
        s.wait(lambda: any(r.get("step") == "kid-link" for r in s.standin.reports("frame_try")[-3:]), 30,
               "the frame's link to its child")
        click_box(s, box)
        self.frame_finished()
        self.assertEqual(opened_in_browser(self.record)[opened:], [])

    def test_the_web_clients_own_moves_go_on(self):
        s = self.session
        moves = [
            ("its reload", lambda: s.standin.command("reload")),
            ("its chat link", lambda: s.standin.command("navigate", url="/send?phone=15550001&text=own")),
            ("a redirect of its own move",
             lambda: s.standin.command("navigate", url=redirect(WEB, WEB + "/?own=redirect"))),
            ("its link, clicked", lambda: click_box(s, s.standin.run("overlay_link", href="/?own=click")["value"])),
            ("the tray's Reload", lambda: s.tray_click("Reload")),
        ]
        for what, move in moves:
            with self.subTest(what):
                self.mark()
                loads = len(s.standin.reports("start"))
                move()
                s.wait_for_page(after=loads)
                self.assertIsNone(s.standin.run("marker")["value"])


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
