"""An account window whose page laid itself out while the window was hidden shows the whole
page once shown, without a reload: started with --minimized then toggled (also under a window
manager), locked at launch then unlocked, and hidden to the tray while its page reloads. Each has the boxes of a
visible start: the page as wide as the window, the rail 85 px at the left, the chat list
and the conversation at their widths, the conversation ending at the window's right edge.
ORLENTA_E2E_SHOTS names a folder to keep a screenshot of each shown window in."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402

ACCOUNT = "^Cadrelle$"
LOCKED = "^Orlenta Archive — Locked$"
PASSWORD = "correct horse"

# The stand-in's columns are 64px 340px 1fr; at the window's 1100 px the rail takes the first
# as 85 px and shares the rest as the page had them: 340 to 696.
WINDOW_WIDTH, WINDOW_HEIGHT = 1100, 800
CHAT_LIST = (WINDOW_WIDTH - 85) * 340 / (340 + WINDOW_WIDTH - 64 - 340)


def xdotool(s, *args):
    return subprocess.run(["xdotool", *args], env=s.env, check=True, capture_output=True, text=True,
                          timeout=30).stdout


def painted(s, window):
    """Whether the window shows more than one colour (its page has drawn)."""
    path = os.path.join(s.folder, "window.png")
    subprocess.run(["import", "-window", window, path], env=s.env, timeout=60, capture_output=True)
    deviation = subprocess.run(["convert", path, "-format", "%[fx:standard_deviation]", "info:"], env=s.env,
                               timeout=60, capture_output=True, text=True).stdout.strip()
    try:
        return float(deviation or 0) > 0.001
    except ValueError:
        return False


def keep_shot(s, window, name):
    folder = os.environ.get("ORLENTA_E2E_SHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        xdotool(s, "windowraise", window)
        subprocess.run(["import", "-window", window, os.path.join(folder, name)], env=s.env, timeout=60,
                       capture_output=True)


class HiddenStart(unittest.TestCase):
    def box(self, s, selector):
        answer = s.standin.run("boxes", selector=selector)
        self.assertTrue(answer["ok"], answer)
        return answer["value"][0] if answer["value"] else None

    def layout(self, s):
        """(page width, rail left and width, chat list width, conversation width and right edge)."""
        page, rail, side, main = (self.box(s, sel) for sel in
                                  ("html", "[data-orlenta-root-rail]", "#side", "#main"))
        if not (page and rail and side and main):
            return None
        return (page["width"], rail["left"], rail["width"], round(side["width"]), round(main["width"]),
                round(main["left"] + main["width"]))

    def assert_whole_page(self, s, loads, shot):
        expected = (WINDOW_WIDTH, 0, 85, round(CHAT_LIST), WINDOW_WIDTH - 85 - round(CHAT_LIST), WINDOW_WIDTH)
        seen = []

        def whole():
            seen.append(self.layout(s))
            return seen[-1] is not None and all(abs(a - b) <= 1 for a, b in zip(seen[-1], expected))
        window = s.wait(lambda: s.windows(ACCOUNT), 20, "the account window")[0]
        try:
            try:
                s.wait(whole, 20, "the page's boxes of a visible start")
            except TimeoutError:
                self.fail("the shown window's boxes are %s, not %s" % (seen[-1], expected))
            s.wait(lambda: painted(s, window), 20, "the window painted")
        finally:
            keep_shot(s, window, shot)
        self.assertEqual(int(xdotool(s, "getwindowgeometry", "--shell", window).split("WIDTH=")[1].split()[0]),
                         WINDOW_WIDTH)
        self.assertEqual(len(s.standin.reports("start")), loads, "the page was loaded again")

    @staticmethod
    def rail_laid_out(s):
        s.wait(lambda: "lists: rail layout" in s.log(), 60, "the rail laid out")

    def test_started_minimized_then_toggled(self):
        from standin.session import Session
        with Session(args=["--minimized"]) as s:
            s.wait_for_page()
            self.rail_laid_out(s)
            self.assertEqual(s.windows(ACCOUNT), [])
            # Still hidden, the page already has the window's size to lay itself out in.
            page = self.box(s, "html")
            self.assertEqual((page["width"], page["height"]), (WINDOW_WIDTH, WINDOW_HEIGHT))
            self.assertEqual(s.launch_again(["--toggle"]), 0)
            s.wait(lambda: s.windows(ACCOUNT), 30, "the account window shown")
            self.assert_whole_page(s, 1, "minimized-then-toggled.png")

    def test_started_minimized_under_a_window_manager_then_toggled(self):
        from standin.session import Session
        from test_standin_window_manager import start_window_manager
        with Session(args=["--minimized"], start=False) as s:
            start_window_manager(s)
            s.start_app()
            s.wait_for_page()
            self.rail_laid_out(s)
            self.assertEqual(s.launch_again(["--toggle"]), 0)
            s.wait(lambda: s.windows(ACCOUNT), 30, "the account window shown")
            self.assert_whole_page(s, 1, "minimized-under-a-window-manager.png")

    def test_locked_at_launch_then_unlocked(self):
        import harness
        from standin.session import Session
        with Session(data_files={"app-lock.json": harness.app_lock_file(PASSWORD).encode()}) as s:
            lock = s.wait(lambda: s.windows(LOCKED), 60, "the lock window")[0]
            s.wait_for_page()
            self.rail_laid_out(s)
            s.unlock_by_typing(lock, PASSWORD, ACCOUNT)
            self.assert_whole_page(s, 1, "locked-then-unlocked.png")

    def test_hidden_to_the_tray_while_its_page_reloads(self):
        import harness
        from standin.session import Session
        with Session() as s:
            s.wait_for_page()
            window = s.wait(lambda: s.windows(ACCOUNT), 30, "the account window")[0]
            self.rail_laid_out(s)
            harness.request_close(window, s.env["DISPLAY"])
            s.wait(lambda: not s.windows(ACCOUNT), 20, "the window hidden to the tray")
            self.assertEqual(s.standin.run("reload")["value"], "reload after reporting")
            s.wait_for_page(after=1)
            s.wait(lambda: s.log().count("lists: rail layout") >= 2, 60, "the rail laid out again")
            s.tray_activate()
            s.wait(lambda: s.windows(ACCOUNT), 30, "the account window shown again")
            self.assert_whole_page(s, 2, "hidden-while-reloading.png")


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
