"""Under a window manager without a compositor, the X server asks a window to draw again
whatever a menu, a prompt or another window uncovers of it. The account, archive and settings
windows, each while another window has the focus, show their page there again within half a
second; so do windows that were opened and drawn while a compositor ran, once it has stopped,
also after they sat still for a while, and an account window showing the engine's page about a
load that failed. Through any sequence of compositor starts and stops every window keeps
showing its page without anyone touching it."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from support import waits  # noqa: E402
from support.session_bus import GI_PYTHON  # noqa: E402

COVER_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support", "cover_window.py")
BOUND = 0.5  # seconds from the uncovering to the page shown again
GREY = "#f6f5f4"  # the window's own background, where the page is not drawn
# Where each window's content goes on the 1280x1024 screen (none covering another; the account
# and archive windows at their smallest), and the part of it covered: a menu-sized strip of the
# account window's conversation, and the header (title, status, buttons) of the app pages.
LAYOUT = (("account", (0, 0), (560, 480), (410, 300, 130, 31)),
          ("archive", (0, 510), (560, 480), (20, 20, 300, 60)),
          ("settings", (600, 0), (440, 680), (20, 20, 300, 60)))
# How long the windows are left alone once the compositor has stopped or started: the wait is
# what is tested. Views still drawing with acceleration leave the archive's header grey at once,
# and the settings page's header was seen coming back up to 3 s after the stop, never after 5 s.
# Views given acceleration again after some seconds without it went all grey 1 to 2 s after the
# start, for good.
STILL = 5


def lay_out(s, windows):
    """Places the windows as LAYOUT says; answers the corner of each one's content on the screen."""
    from test_standin_window_manager import geometry, x

    def placed():
        corners = []
        for window, (_, at, size, _) in zip(windows, LAYOUT):
            now = geometry(s, window)
            if not now or now[2:4] != size or abs(now[4] - at[0]) > 25 or abs(now[5] - at[1]) > 25:
                x(s, "xdotool", "windowsize", window, *map(str, size), "windowmove", window, *map(str, at))
                return None
            corners.append(now[4:6])
        return corners
    return s.wait(placed, 20, "the windows laid out")


def grey_share(s, area):
    """The share of the area's pixels that show the window's background instead of a page."""
    from test_standin_window_manager import x
    left, top, width, height = area
    path = os.path.join(s.folder, "area.png")
    x(s, "import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, left, top), path)
    share = x(s, "convert", path, "-fill", "black", "+opaque", GREY, "-fill", "white", "-opaque", GREY,
              "-format", "%[fx:mean]", "info:").strip()
    try:
        return float(share)
    except ValueError:
        return 1.0


def uncover(s, area, name):
    """Covers the area with a window and takes it away; answers the cover tool's report:
    "repainted S" (the area showed what it showed before, S seconds later) or "stale S N"
    (N pixels still differed when the bound passed)."""
    s.wait(lambda: grey_share(s, area) < 0.5, 30, "the page drawn in the area")
    shot = os.path.join(s.folder, name)
    env = dict(s.env, COVER_SHOT=shot)
    out = waits.run([GI_PYTHON, COVER_WINDOW, *(str(v) for v in area), str(BOUND)], 60, "the cover window",
                    env=env, capture_output=True, text=True)
    if os.environ.get("ORLENTA_E2E_SHOTS") and os.path.exists(shot):
        os.makedirs(os.environ["ORLENTA_E2E_SHOTS"], exist_ok=True)
        os.replace(shot, os.path.join(os.environ["ORLENTA_E2E_SHOTS"], name))
    lines = out.stdout.split()
    if "covered" not in lines:
        raise AssertionError("the cover window did not show: %s %s" % (out.stdout, out.stderr[-1000:]))
    return out.stdout.strip().splitlines()[-1]


def focus(s, window):
    """Gives the window the focus, unless it has it."""
    from test_standin_window_manager import active, x
    if active(s) != window:
        x(s, "xdotool", "windowactivate", "--sync", window)
        s.wait(lambda: active(s) == window, 20, "the window focused")


def composited(s):
    """Whether the screen says a compositor runs, as GTK reads it."""
    out = waits.run([GI_PYTHON, "-c", "import gi; gi.require_version('Gdk', '3.0'); from gi.repository import Gdk;"
                     "print(Gdk.Screen.get_default().is_composited())"], 30, "the compositing state",
                    env=s.env, capture_output=True, text=True)
    return out.stdout.strip() == "True"


def start_compositor(s, when):
    """Starts the compositor and leaves the windows alone while it runs; answers its process."""
    compositor = s.start_service(["xcompmgr"])
    s.wait(lambda: composited(s), 20, "the compositor " + when)
    time.sleep(STILL)
    return compositor


def stop_compositor(s, compositor, when=""):
    """Stops the compositor and leaves the windows alone once it has gone."""
    waits.ended(compositor, "the compositor")
    s.wait(lambda: not composited(s), 20, ("the compositor gone " + when).strip())
    time.sleep(STILL)


class UncoveredAreasShowThePageAgain(unittest.TestCase):
    def open_windows(self, s, page_loads=True):
        """The account, archive and settings windows, laid out, the account window on the
        stand-in page (or, unless `page_loads`, on the engine's page about its failure);
        answers, for each, the window, the one to hold the focus while it is covered (the
        account window, as a person reading a conversation keeps it; the archive window for
        the account window itself), the area to cover on the screen and a name."""
        from test_standin_window_manager import ACCOUNT_WINDOW, ARCHIVE_WINDOW, SETTINGS_WINDOW, wm_state
        s.start_app()
        if page_loads:
            s.wait_for_page()
        else:
            s.wait(lambda: "did not load" in s.log(), 30, "the page's failure in the log")
        windows = [s.wait(lambda: s.windows(ACCOUNT_WINDOW), 30, "the account window")[0]]
        for switch, title in (("--archive", ARCHIVE_WINDOW), ("--settings", SETTINGS_WINDOW)):
            self.assertEqual(s.launch_again([switch]), 0)
            windows.append(s.wait(lambda: s.windows(title), 30, title)[0])
        for window in windows:
            s.wait(lambda: wm_state(s, window) == "Normal", 20, "the window managed")
        corners = lay_out(s, windows)
        account, archive, _ = windows
        covered = []
        for window, corner, (name, _, _, area) in zip(windows, corners, LAYOUT):
            on_screen = (corner[0] + area[0], corner[1] + area[1], area[2], area[3])
            covered.append((window, archive if window == account else account, on_screen, name))
        # The app pages first, while the account window holds the focus.
        return covered[1:] + covered[:1]

    def open_windows_under_a_compositor(self, s, page_loads=True):
        """Starts the compositor and opens the windows under it, each page drawn with the
        engine's acceleration; answers the compositor's process and the windows."""
        compositor = s.start_service(["xcompmgr"])
        waits.until(lambda: composited(s), 20, "the compositor")
        windows = self.open_windows(s, page_loads)
        for _, _, area, name in windows:
            s.wait(lambda: grey_share(s, area) < 0.5, 30, "the %s page drawn" % name)
        return compositor, windows

    def assert_repainted(self, s, windows, rounds=1):
        """Covers and uncovers each window's area while its focus holder has the focus."""
        reports = []
        for round_ in range(rounds):
            for window, holder, area, name in windows:
                focus(s, holder)
                reports.append("%s: %s" % (name, uncover(s, area, "uncovered-%s-%d.png" % (name, round_))))
        self.assertEqual([r for r in reports if "repainted" not in r], [], reports)

    def assert_pages_shown(self, s, windows, when):
        """Each window's whole content shows its page rather than the window's background."""
        from test_standin_window_manager import geometry
        grey = {}
        for window, _, _, name in windows:
            _, _, width, height, left, top = s.wait(lambda: geometry(s, window), 20, "the %s window" % name)
            grey[name] = round(grey_share(s, (left, top, width, height)), 2)
        self.assertEqual([name for name, share in grey.items() if share >= 0.5], [], "%s: %s" % (when, grey))

    def assert_shown_while_a_compositor_comes_and_goes(self, s, windows, when):
        """Windows left alone while a compositor starts and stops keep their pages, and show
        them again where uncovered after the stop."""
        compositor = start_compositor(s, when)
        self.assert_pages_shown(s, windows, "with the compositor " + when)
        stop_compositor(s, compositor, "again")
        self.assert_pages_shown(s, windows, "with the compositor gone again")
        self.assert_repainted(s, windows)

    def test_without_a_compositor(self):
        from standin.session import Session
        from test_standin_window_manager import start_window_manager
        with Session(start=False) as s:
            start_window_manager(s)
            self.assertFalse(composited(s))
            windows = self.open_windows(s)
            self.assert_repainted(s, windows)
            # A compositor that comes and goes: views that never drew with acceleration lost
            # what they showed where uncovered once they had been given it while it ran.
            self.assert_shown_while_a_compositor_comes_and_goes(s, windows, "started")

    def test_after_the_compositor_stopped_and_started_again(self):
        from standin.session import Session
        from test_standin_window_manager import start_window_manager
        with Session(start=False) as s:
            start_window_manager(s)
            compositor, windows = self.open_windows_under_a_compositor(s)
            focus(s, windows[0][1])  # the account window, holding the focus from here on
            stop_compositor(s, compositor)
            # A second round, after the focus has moved, makes sure the views keep following.
            self.assert_repainted(s, windows, rounds=2)
            # Left still again: only views that had gone some seconds without acceleration lost
            # their pages when they were given it back.
            time.sleep(STILL)
            self.assert_shown_while_a_compositor_comes_and_goes(s, windows, "back")

    def test_the_engines_page_about_a_failed_load_after_the_compositor_stopped(self):
        from standin.session import Session
        from test_standin_window_manager import start_window_manager
        with Session(start=False) as s:
            start_window_manager(s)
            s.standin.hang_up = True
            compositor, windows = self.open_windows_under_a_compositor(s, page_loads=False)
            stop_compositor(s, compositor)
            self.assert_repainted(s, windows)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
