"""Under a window manager without a compositor, the X server asks a window to draw again
whatever a menu, a prompt or another window uncovers of it. The account window and the
archive window, each while the other has the focus, show their page there again within
half a second; so do windows that were opened while a compositor ran, once it has stopped."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from support import waits  # noqa: E402
from support.session_bus import GI_PYTHON  # noqa: E402

COVER_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support", "cover_window.py")
BOUND = 0.5  # seconds from the uncovering to the page shown again
GREY = "#f6f5f4"  # the window's own background, where the page is not drawn
WIDTH, HEIGHT = 620, 900
# The parts covered, relative to each window's content: a menu-sized strip of the account
# window's conversation, and the archive page's header (title, status, buttons).
ACCOUNT_AREA = (400, 300, 130, 31)
ARCHIVE_AREA = (20, 20, 300, 60)


def side_by_side(s, left, right):
    """Places the two windows next to each other, neither covering the other, and answers
    the corner of each one's content on the screen."""
    from test_standin_window_manager import geometry, x

    def placed():
        corners = []
        for window, at in ((left, 0), (right, 640)):
            now = geometry(s, window)
            if not now or now[2:4] != (WIDTH, HEIGHT) or abs(now[4] - at) > 20:
                x(s, "xdotool", "windowsize", window, str(WIDTH), str(HEIGHT), "windowmove", window, str(at), "0")
                return None
            corners.append(now[4:6])
        return corners
    return s.wait(placed, 20, "the windows side by side")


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


def composited(s):
    """Whether the screen says a compositor runs, as GTK reads it."""
    out = waits.run([GI_PYTHON, "-c", "import gi; gi.require_version('Gdk', '3.0'); from gi.repository import Gdk;"
                     "print(Gdk.Screen.get_default().is_composited())"], 30, "the compositing state",
                    env=s.env, capture_output=True, text=True)
    return out.stdout.strip() == "True"


class UncoveredAreasShowThePageAgain(unittest.TestCase):
    def open_both_windows(self, s):
        """The account and archive windows, side by side; answers them with the area to
        cover of each, on the screen."""
        from test_standin_window_manager import ACCOUNT_WINDOW, ARCHIVE_WINDOW, wm_state
        s.start_app()
        s.wait_for_page()
        account = s.wait(lambda: s.windows(ACCOUNT_WINDOW), 30, "the account window")[0]
        self.assertEqual(s.launch_again(["--archive"]), 0)
        archive = s.wait(lambda: s.windows(ARCHIVE_WINDOW), 30, "the archive window")[0]
        for window in (account, archive):
            s.wait(lambda: wm_state(s, window) == "Normal", 20, "the window managed")
        corners = side_by_side(s, account, archive)

        def on_screen(corner, area):
            return (corner[0] + area[0], corner[1] + area[1], area[2], area[3])
        return ((account, archive, on_screen(corners[0], ACCOUNT_AREA), "account"),
                (archive, account, on_screen(corners[1], ARCHIVE_AREA), "archive"))

    def assert_repainted(self, s, windows, rounds=1):
        """Covers and uncovers each window's area while the other window has the focus."""
        from test_standin_window_manager import active, x
        reports = []
        for round_ in range(rounds):
            for window, other, area, name in windows:
                x(s, "xdotool", "windowactivate", "--sync", other)
                s.wait(lambda: active(s) == other, 20, "the other window focused")
                reports.append("%s: %s" % (name, uncover(s, area, "uncovered-%s-%d.png" % (name, round_))))
        self.assertEqual([r for r in reports if "repainted" not in r], [], reports)

    def test_without_a_compositor(self):
        from standin.session import Session
        from test_standin_window_manager import start_window_manager
        with Session(start=False) as s:
            start_window_manager(s)
            self.assertFalse(composited(s))
            self.assert_repainted(s, self.open_both_windows(s))

    def test_after_the_compositor_stopped(self):
        from standin.session import Session
        from test_standin_window_manager import start_window_manager
        with Session(start=False) as s:
            start_window_manager(s)
            compositor = s.start_service(["xcompmgr"])
            waits.until(lambda: composited(s), 20, "the compositor")
            windows = self.open_both_windows(s)
            waits.ended(compositor, "the compositor")
            s.wait(lambda: not composited(s), 20, "the compositor gone")
            # Windows still drawn with the engine's acceleration leave the archive's header
            # grey, and the account window's strip most times: a second round makes sure.
            self.assert_repainted(s, windows, rounds=2)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
