"""The application under a real window manager (openbox), as on a user's desktop: the toggle
brings a minimized account window back restored and focused; a round of start, toggle, lock
and unlock, Reload, settings and archive windows leaves nothing CRITICAL or WARNING on
stderr; windows hidden by the toggle or the lock come back at the same position and size;
with no StatusNotifierWatcher the tray icon sits in an XEmbed panel, also cleanly;
and Reload retries a page that failed to load."""
import contextlib
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from standin import namespace  # noqa: E402

ACCOUNT_WINDOW = "^Cadrelle$"
LOCK_WINDOW = "^Orlenta Archive — Locked$"
ARCHIVE_WINDOW = "^Orlenta Archive — Local message archive$"
SETTINGS_WINDOW = "^Orlenta Archive — Settings$"
PASSWORD = "correct horse"
# GLib's log lines: "(prog:pid): Gdk-CRITICAL **: …", "** (prog:pid): WARNING **: …".
COMPLAINT = re.compile(r"(CRITICAL|WARNING) \*\*")


def x(s, *args):
    """Runs an X client with the session's display and answers its output."""
    return subprocess.run(list(args), env=s.env, capture_output=True, text=True, timeout=30).stdout


def start_window_manager(s):
    s.start_service(["openbox", "--sm-disable"])
    harness.poll(lambda: "window id" in x(s, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), 30,
                 what="the window manager")


@contextlib.contextmanager
def locking_app_under_window_manager():
    """The application, with a lock password set, started under openbox; its page loaded."""
    from standin.session import Session
    with Session(start=False, data_files={
            "app-lock.json": harness.app_lock_file(PASSWORD, lock_on_launch=False).encode()}) as s:
        start_window_manager(s)
        s.start_app()
        s.wait_for_page()
        yield s


def painted(s, window):
    """Whether the window shows more than one colour (its page has drawn)."""
    path = os.path.join(s.folder, "window-%s.png" % window)
    x(s, "import", "-window", window, path)
    deviation = x(s, "convert", path, "-format", "%[fx:standard_deviation]", "info:").strip()
    try:
        return float(deviation or 0) > 0.001
    except ValueError:
        return False


def wm_state(s, window):
    """"Normal", "Iconic" or "" (withdrawn): the state the window manager gives the window."""
    match = re.search(r"window state: (\w+)", x(s, "xprop", "-id", window, "WM_STATE"))
    return match.group(1) if match else ""


def geometry(s, window):
    """Where the window is: (x, y, width, height) as xwininfo's "-geometry" gives it (the
    frame's corner), followed by the content's corner on the screen; None while unmapped."""
    info = x(s, "xwininfo", "-id", window)
    frame = re.search(r"-geometry (\d+)x(\d+)([+-]\d+)([+-]\d+)", info)
    left = re.search(r"Absolute upper-left X:\s+(-?\d+)", info)
    top = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)
    if not (frame and left and top) or "IsViewable" not in info:
        return None
    width, height, fx, fy = (int(v) for v in frame.groups())
    return fx, fy, width, height, int(left.group(1)), int(top.group(1))


def place(s, window, where):
    """Moves and sizes the window as a user would, until the window manager has done it;
    answers where the window is then."""
    left, top, width, height = where

    def placed():
        now = geometry(s, window)
        if now and now[:4] == where:
            return now
        x(s, "xdotool", "windowsize", window, str(width), str(height), "windowmove", window, str(left), str(top))
        return None
    return s.wait(placed, 20, "the window at %s" % (where,))


def complaints(s):
    return [line for line in s.stderr().splitlines() if COMPLAINT.search(line)]


def keep_shot(s, name, window="root"):
    """Saves a screenshot into $ORLENTA_E2E_SHOTS, when set, to look at."""
    folder = os.environ.get("ORLENTA_E2E_SHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        x(s, "import", "-window", window, os.path.join(folder, name))


def expected_traces(start):
    traces = start["traces"]
    return traces["page_api"] and traces["chat_list"] and traces["chat_files"] and traces["voice"] and all(
        traces["main"][piece] for piece in ("client_hints", "chrome_marker", "notification_override"))


class UnderAWindowManager(unittest.TestCase):
    def test_a_desktop_round_leaves_stderr_clean(self):
        with locking_app_under_window_manager() as s:
            window = s.wait(lambda: s.windows(ACCOUNT_WINDOW), 30, "the account window")[0]
            s.wait(lambda: wm_state(s, window) == "Normal", 20, "the window managed")

            # Minimized, the window is not "visible": the toggle restores and focuses it.
            x(s, "xdotool", "windowminimize", "--sync", window)
            s.wait(lambda: wm_state(s, window) == "Iconic", 20, "the window minimized")
            self.assertEqual(s.launch_again(["--toggle"]), 0)
            s.wait(lambda: wm_state(s, window) == "Normal", 20, "the toggle to restore the window")
            s.wait(lambda: x(s, "xdotool", "getactivewindow").strip() == window, 20,
                   "the restored window to have the focus")
            s.wait(lambda: painted(s, window), 20, "the restored window drawn")
            keep_shot(s, "restored-window.png")
            # Shown and focused, the toggle hides it; again, it comes back.
            self.assertEqual(s.launch_again(["--toggle"]), 0)
            s.wait(lambda: not s.windows(ACCOUNT_WINDOW), 20, "the toggle to hide the window")
            self.assertEqual(s.launch_again(["--toggle"]), 0)
            s.wait(lambda: wm_state(s, window) == "Normal", 20, "the toggle to show it again")

            # Lock from the tray and unlock on the lock page.
            s.wait(lambda: "Lock now" in s.tray_menu(), 20, "the tray's lock item")
            s.tray_click("Lock now")
            lock = s.wait(lambda: s.windows(LOCK_WINDOW), 20, "the lock window")[0]
            self.assertEqual(s.windows(ACCOUNT_WINDOW), [])
            s.wait(lambda: painted(s, lock), 30, "the lock page")
            keep_shot(s, "lock-page.png", lock)
            x(s, "xdotool", "windowactivate", "--sync", lock)
            s.wait(lambda: x(s, "xdotool", "getactivewindow").strip() == lock, 20, "the lock window focused")
            x(s, "xdotool", "type", "--delay", "30", PASSWORD)
            x(s, "xdotool", "key", "Return")
            s.wait(lambda: s.windows(ACCOUNT_WINDOW) and not s.windows(LOCK_WINDOW, visible_only=False), 30,
                   "the account window back after unlocking")

            loads = len(s.standin.reports("start"))
            s.tray_click("Reload")
            self.assertTrue(expected_traces(s.wait_for_page(after=loads)))

            for switch, title in (("--settings", "Settings"), ("--archive", "Local message archive")):
                self.assertEqual(s.launch_again([switch]), 0)
                shown = s.wait(lambda: s.windows("^Orlenta Archive — %s$" % title), 30, title)[0]
                s.wait(lambda: painted(s, shown), 30, "the page of " + title)
            self.assertEqual(complaints(s), [])
            self.assertTrue(s.alive())


class WindowsComeBackWhereTheyWere(unittest.TestCase):
    def test_hiding_by_the_toggle_and_by_the_lock_keeps_position_and_size(self):
        with locking_app_under_window_manager() as s:
            account = s.wait(lambda: s.windows(ACCOUNT_WINDOW), 30, "the account window")[0]
            self.assertEqual(s.launch_again(["--archive"]), 0)
            archive = s.wait(lambda: s.windows(ARCHIVE_WINDOW), 30, "the archive window")[0]
            where = {}
            for window, wanted in ((account, (88, 85, 900, 640)), (archive, (431, 207, 700, 560))):
                s.wait(lambda: wm_state(s, window) == "Normal", 20, "the window managed")
                where[window] = place(s, window, wanted)

            def back(*windows):
                wanted = {w: where[w] for w in windows}
                try:
                    s.wait(lambda: {w: geometry(s, w) for w in windows} == wanted, 20, "the windows back at %s" % wanted)
                except TimeoutError as e:
                    raise AssertionError("%s; they are at %s" % (e, {w: geometry(s, w) for w in windows})) from None

            # The toggle hides the focused account window and shows it again.
            x(s, "xdotool", "windowactivate", "--sync", account)
            s.wait(lambda: x(s, "xdotool", "getactivewindow").strip() == account, 20, "the account window focused")
            self.assertEqual(s.launch_again(["--toggle"]), 0)
            s.wait(lambda: not s.windows(ACCOUNT_WINDOW), 20, "the toggle to hide the window")
            self.assertEqual(s.launch_again(["--toggle"]), 0)
            s.wait(lambda: s.windows(ACCOUNT_WINDOW), 20, "the toggle to show the window")
            back(account)

            # The lock hides both; unlocking brings them back.
            s.wait(lambda: "Lock now" in s.tray_menu(), 20, "the tray's lock item")
            s.tray_click("Lock now")
            lock = s.wait(lambda: s.windows(LOCK_WINDOW), 20, "the lock window")[0]
            s.wait(lambda: not s.windows(ACCOUNT_WINDOW) and not s.windows(ARCHIVE_WINDOW), 20,
                   "the lock to hide the windows")
            s.wait(lambda: painted(s, lock), 30, "the lock page")
            x(s, "xdotool", "windowactivate", "--sync", lock)
            s.wait(lambda: x(s, "xdotool", "getactivewindow").strip() == lock, 20, "the lock window focused")
            x(s, "xdotool", "type", "--delay", "30", PASSWORD)
            x(s, "xdotool", "key", "Return")
            s.wait(lambda: not s.windows(LOCK_WINDOW, visible_only=False), 30, "the lock window gone")
            back(account, archive)
            self.assertEqual(complaints(s), [])


def stacking(s, windows):
    """The given windows as the window manager stacks them, bottom first."""
    listed = re.findall(r"0x[0-9a-f]+", x(s, "xprop", "-root", "_NET_CLIENT_LIST_STACKING"))
    return [w for w in (str(int(v, 16)) for v in listed) if w in windows]


def active(s):
    return x(s, "xdotool", "getactivewindow").strip()


class UnlockKeepsTheStackingOrder(unittest.TestCase):
    def test_windows_come_back_stacked_as_they_were_with_the_focused_one_on_top(self):
        with locking_app_under_window_manager() as s:
            account = s.wait(lambda: s.windows(ACCOUNT_WINDOW), 30, "the account window")[0]
            shown = {}
            for switch, title in (("--archive", ARCHIVE_WINDOW), ("--settings", SETTINGS_WINDOW)):
                self.assertEqual(s.launch_again([switch]), 0)
                shown[switch] = s.wait(lambda: s.windows(title), 30, title)[0]
            archive, settings = shown["--archive"], shown["--settings"]
            # As a user left them: the account window at the bottom, the archive above it, and
            # Settings on top with the focus; an order only the window manager knows (by their
            # labels the archive would come first).
            for window in (account, archive, settings):
                s.wait(lambda: wm_state(s, window) == "Normal", 20, "the window managed")
                x(s, "xdotool", "windowactivate", "--sync", window)
                s.wait(lambda: active(s) == window, 20, "the window focused")
            ours = (account, archive, settings)
            self.assertEqual(stacking(s, ours), [account, archive, settings])

            s.wait(lambda: "Lock now" in s.tray_menu(), 20, "the tray's lock item")
            s.tray_click("Lock now")
            lock = s.wait(lambda: s.windows(LOCK_WINDOW), 20, "the lock window")[0]
            s.wait(lambda: not any(s.windows(t) for t in (ACCOUNT_WINDOW, ARCHIVE_WINDOW, SETTINGS_WINDOW)), 20,
                   "the lock to hide the windows")
            s.wait(lambda: painted(s, lock), 30, "the lock page")
            x(s, "xdotool", "windowactivate", "--sync", lock)
            s.wait(lambda: active(s) == lock, 20, "the lock window focused")
            x(s, "xdotool", "type", "--delay", "30", PASSWORD)
            x(s, "xdotool", "key", "Return")
            s.wait(lambda: not s.windows(LOCK_WINDOW, visible_only=False), 30, "the lock window gone")
            try:
                s.wait(lambda: stacking(s, ours) == [account, archive, settings] and active(s) == settings, 20,
                       "the windows stacked as before, Settings on top and focused")
            except TimeoutError as e:
                names = {account: "account", archive: "archive", settings: "settings"}
                raise AssertionError("%s; stacked %s, focused %s" % (
                    e, [names[w] for w in stacking(s, ours)], names.get(active(s), active(s)))) from None
            keep_shot(s, "unlocked-stacking.png")


class TrayInAnXEmbedPanel(unittest.TestCase):
    def test_icon_shows_and_answers_a_click_without_complaints(self):
        from standin.session import Session
        with Session(start=False, tray_watcher=False) as s:
            start_window_manager(s)
            # A dark panel (#202020) with an XEmbed tray and no StatusNotifierWatcher.
            s.start_service(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                             "--width", "120", "--height", "32", "--transparent", "true", "--alpha", "0",
                             "--tint", "0x202020"])
            panel = harness.poll(lambda: [w for w in x(s, "xdotool", "search", "--class", "^trayer$").split()
                                          if x(s, "xdotool", "getwindowname", w).strip() == "panel"],
                                 30, what="the panel")[0]
            s.start_app()
            s.wait_for_page()
            window = s.wait(lambda: s.windows(ACCOUNT_WINDOW), 30, "the account window")[0]

            def icon_area():
                """The part of the panel that differs from its ground: (width, height, x, y)."""
                path = os.path.join(s.folder, "panel.png")
                x(s, "import", "-window", panel, path)
                area = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)",
                                x(s, "convert", path, "-fuzz", "10%", "-format", "%@", "info:"))
                return area and int(area.group(1)) >= 8 and tuple(int(v) for v in area.groups())
            width, height, left, top = s.wait(icon_area, 30, "the icon shown in the panel")
            keep_shot(s, "tray-xembed-panel.png", panel)

            # A left click on the icon reveals the hidden window, as on any other tray.
            self.assertEqual(s.launch_again(["--toggle"]), 0)
            s.wait(lambda: not s.windows(ACCOUNT_WINDOW), 20, "the toggle to hide the window")
            x(s, "xdotool", "mousemove", "--window", panel, str(left + width // 2), str(top + height // 2),
              "click", "1")
            s.wait(lambda: window in s.windows(ACCOUNT_WINDOW), 20, "the click to bring the window back")

            # The unread icon follows the count: its red dot shows in the panel.
            def red_in_panel():
                path = os.path.join(s.folder, "panel-unread.png")
                x(s, "import", "-window", panel, path)
                return float(x(s, "convert", path, "-fx", "r>0.7 && g<0.4 && b<0.4 ? 1 : 0", "-format", "%[fx:mean]",
                               "info:").strip() or 0) > 0
            s.standin.run("set_title", title="(3) WhatsApp")
            s.wait(red_in_panel, 20, "the unread icon in the panel")
            keep_shot(s, "tray-xembed-panel-unread.png", panel)

            # A right click opens the menu.
            before = set(s.windows())
            x(s, "xdotool", "mousemove", "--window", panel, str(left + width // 2), str(top + height // 2),
              "click", "3")
            s.wait(lambda: set(s.windows()) - before, 20, "the tray menu")
            x(s, "xdotool", "key", "Escape")
            self.assertEqual(complaints(s), [])


class ReloadAfterStartingOffline(unittest.TestCase):
    def test_reload_loads_the_web_client_once_it_is_reachable(self):
        from standin.session import Session
        with Session(online=False) as s:
            s.wait_for_connection(tunnelled=False)
            s.wait(lambda: "webview: the page of wa-default did not load" in s.log(), 30, "the failed load")
            self.assertEqual(s.standin.reports("start"), [])
            s.standin.online = True
            s.tray_click("Reload")
            start = s.wait_for_page()
            self.assertEqual(start["origin"], "https://web.whatsapp.com")
            self.assertTrue(expected_traces(start), start["traces"])
            # Loaded now, Reload is the page's own again and the scripts run on the new load.
            s.tray_click("Reload")
            self.assertTrue(expected_traces(s.wait_for_page(after=1)))


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
