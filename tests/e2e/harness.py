"""Drives the real application binary for end-to-end tests (python3 standard library only).

Each App runs in a throwaway HOME / XDG_DATA_HOME / XDG_CONFIG_HOME, under the display and
D-Bus session of the test run. Without a display, `ensure_display()` re-runs the calling
script under xvfb-run and dbus-run-session. Every wait goes through support.waits: it has a
bound and, when that runs out, names what it waited for; a test that hangs all the same
prints its stacks shortly before CTest's limit (support.watchdog).
Pages are driven with xdotool (keys, typing, clicks) and read back by OCR of window
screenshots (tesseract); set ORLENTA_E2E_SHOTS to a folder to keep screenshots to look at.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from support import app_run, waits, watchdog
from support.app_run import executable
from support.waits import until as poll  # the tests wait through harness.poll

watchdog.arm()


def ensure_display():
    """Re-executes the calling script under a virtual display and a D-Bus session when needed."""
    if os.environ.get("DISPLAY"):
        return
    if os.environ.get("ORLENTA_E2E_WRAPPED"):
        raise SystemExit("no display even under xvfb-run")
    env = dict(os.environ, ORLENTA_E2E_WRAPPED="1")
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -noreset", "dbus-run-session", "--",
           sys.executable] + sys.argv
    raise SystemExit(subprocess.call(cmd, env=env))


class App(app_run.RunFolders):
    def __init__(self, args=(), home=None):
        self.exe = executable()
        self.args = list(args)
        self._own_home = home is None
        self.home = home or tempfile.mkdtemp(prefix="orlenta-e2e-")
        self.env = dict(os.environ)
        self.env.update(app_run.home_env(self.home))
        self.proc = None
        self.stdout_path = os.path.join(self.home, "stdout.txt")
        self.stderr_path = os.path.join(self.home, "stderr.txt")

    def seed(self, name, text):
        """Writes a file into the data folder before the application starts."""
        os.makedirs(self.data_dir, exist_ok=True)
        with open(os.path.join(self.data_dir, name), "w", encoding="utf-8") as f:
            f.write(text)

    def start(self):
        self._out = open(self.stdout_path, "wb")
        self._err = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([self.exe] + self.args, env=self.env, cwd=self.home,
                                     stdout=self._out, stderr=self._err)
        return self

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        if self._own_home:
            shutil.rmtree(self.home, ignore_errors=True)

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def windows(self, title_regex=".", visible_only=True):
        """Windows of this process whose title matches."""
        return app_run.find_windows(self.env, self.proc.pid, title_regex, visible_only)

    def wait_for_window(self, title, timeout=30.0):
        regex = "^" + re.escape(title) + "$"

        def found():
            if not self.alive():
                raise AssertionError("the application ended: " + self.stderr())
            return self.windows(regex)

        return poll(found, timeout, what="a window titled " + title)[0]

    def wait_for_file(self, path, timeout=30.0):
        return poll(lambda: os.path.exists(path), timeout, what=path)

    def wait_for_log(self, text, timeout=30.0):
        def has():
            try:
                with open(self.log_path, encoding="utf-8", errors="replace") as f:
                    return text in f.read()
            except FileNotFoundError:
                return False

        return poll(has, timeout, what="log line " + text)

    def screenshot(self, path):
        waits.run(["import", "-window", "root", path], 60, "a screenshot", check=True, env=self.env,
                  capture_output=True)
        return path

    def window_screenshot(self, window_id, path):
        waits.run(["import", "-window", str(window_id), path], 60, "a screenshot of window %s" % window_id,
                  check=True, env=self.env, capture_output=True)
        return path

    def keep_screenshot(self, window_id, name):
        """Saves a screenshot of the window into $ORLENTA_E2E_SHOTS, when set, to look at."""
        folder = os.environ.get("ORLENTA_E2E_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.raise_window(window_id)
            self.window_screenshot(window_id, os.path.join(folder, name))

    def wait_for_painted(self, window_id, timeout=30.0):
        """Waits until the window shows more than one colour (its page has painted)."""
        path = os.path.join(self.home, "window-%s.png" % window_id)

        def painted():
            self.window_screenshot(window_id, path)
            out = waits.run(["convert", path, "-format", "%[fx:standard_deviation]", "info:"],
                            what="convert to measure a screenshot", capture_output=True, text=True, env=self.env)
            try:
                return float(out.stdout.strip() or 0) > 0.001
            except ValueError:
                return False

        poll(painted, timeout, interval=0.2, what="window %s to paint" % window_id)
        return path

    def launch_again(self, args=(), timeout=30.0):
        """Runs a second copy with the same folders and answers its exit status."""
        return waits.run([self.exe] + list(args), timeout, "a second launch to return", env=self.env,
                         cwd=self.home, capture_output=True).returncode

    def stop(self, timeout=20.0):
        """Asks the application to quit (SIGTERM) and answers its exit status."""
        if self.proc is None:
            return None
        waits.ended(self.proc, "the application", timeout)
        self._out.close()
        self._err.close()
        return self.proc.returncode

    # Input to the real pages. No window manager runs under Xvfb, so focus is set directly
    # on the X window; keys and clicks then go through the XTEST extension.
    def focus(self, window_id):
        self.raise_window(window_id)
        waits.run(["xdotool", "windowfocus", "--sync", str(window_id)], what="the focus on window %s" % window_id,
                  env=self.env, capture_output=True)

    def raise_window(self, window_id):
        """Puts the window on top: a screenshot of a window shows whatever covers it."""
        waits.run(["xdotool", "windowraise", str(window_id)], env=self.env, capture_output=True)

    def keys(self, window_id, *names):
        self.focus(window_id)
        waits.run(["xdotool", "key", "--delay", "40"] + list(names), env=self.env, check=True, capture_output=True)

    def type_text(self, window_id, text):
        self.focus(window_id)
        waits.run(["xdotool", "type", "--delay", "30", text], 60, "xdotool to type", env=self.env, check=True,
                  capture_output=True)

    def click(self, window_id, x, y):
        """Clicks at (x, y) inside the window, in window pixels."""
        self.focus(window_id)
        waits.run(["xdotool", "mousemove", "--window", str(window_id), str(x), str(y), "click", "1"],
                  env=self.env, check=True, capture_output=True)

    def _read_window(self, window_id, *tesseract_args):
        """OCR of a screenshot of the window, enlarged twice and greyscale."""
        self.raise_window(window_id)
        raw = self.window_screenshot(window_id, os.path.join(self.home, "ocr-%s.png" % window_id))
        big = os.path.join(self.home, "ocr-%s-big.png" % window_id)
        waits.run(["convert", raw, "-resize", "200%", "-colorspace", "Gray", big], 60, "convert to enlarge a screenshot",
                  check=True, env=self.env, capture_output=True)
        # One thread: tesseract's own threading is far slower on a busy machine.
        return waits.run(["tesseract", big, "-"] + list(tesseract_args), 60, "tesseract to read window %s" % window_id,
                         capture_output=True, text=True, env=dict(self.env, OMP_THREAD_LIMIT="1")).stdout

    def window_text(self, window_id):
        """The text the window shows, as one line."""
        return " ".join(self._read_window(window_id).split())

    def text_position(self, window_id, phrase):
        """The centre (window pixels) of the first line showing the words of phrase, or None."""
        lines = {}
        for row in self._read_window(window_id, "tsv").splitlines()[1:]:
            cells = row.split("\t")
            if len(cells) == 12 and cells[11].strip():
                key = tuple(cells[1:5])
                x, y, w, h = (int(v) for v in cells[6:10])
                lines.setdefault(key, []).append((cells[11].strip(), x, y, w, h))
        wanted = phrase.split()
        for words in lines.values():
            for i in range(len(words) - len(wanted) + 1):
                hit = words[i:i + len(wanted)]
                if [w[0] for w in hit] == wanted:
                    left, top = hit[0][1], min(w[2] for w in hit)
                    right = hit[-1][1] + hit[-1][3]
                    bottom = max(w[2] + w[4] for w in hit)
                    return (left + right) // 4, (top + bottom) // 4
        return None

    def click_text(self, window_id, phrase, timeout=30.0):
        """Clicks the words of phrase where the window shows them."""
        x, y = poll(lambda: self.text_position(window_id, phrase), timeout, interval=0.3,
                     what="%r shown in window %s" % (phrase, window_id))
        self.click(window_id, x, y)

    def wait_for_text(self, window_id, text, timeout=30.0):
        """Waits until the window shows the text; answers everything it read."""
        seen = {"text": ""}

        def shows():
            seen["text"] = self.window_text(window_id)
            return text in seen["text"]

        try:
            poll(shows, timeout, interval=0.3, what="%r in window %s" % (text, window_id))
        except TimeoutError:
            raise AssertionError("%r not shown; the window reads: %s" % (text, seen["text"]))
        return seen["text"]


def app_lock_file(password, lock_on_launch=True):
    """The text of an app-lock.json whose lock is set up with this password (Argon2id, the
    application's own parameters, hashed by the argon2 command-line tool)."""
    salt = os.urandom(8).hex()  # 16 characters
    phc = waits.run(["argon2", salt, "-id", "-v", "13", "-t", "2", "-k", "19456", "-p", "1", "-l", "32", "-e"],
                    60, "argon2 to hash the password", input=password.encode(), capture_output=True,
                    check=True).stdout.decode().strip()
    return json.dumps({"enabled": True, "password_phc": phc, "biometric_enabled": False,
                       "lock_on_launch": lock_on_launch, "lock_on_hide": False, "idle_secs": 0},
                      indent=2)

def request_close(window_id, display=None):
    """Asks a window to close as a window manager's close button does: a WM_DELETE_WINDOW
    message (xdotool's windowclose destroys the window instead). Xlib through ctypes."""
    import ctypes

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    name = (display or os.environ.get("DISPLAY") or "").encode()
    dpy = xlib.XOpenDisplay(name)
    if not dpy:
        raise RuntimeError("cannot open display %r" % name)
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window_id)
        event.xclient.message_type = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        xlib.XSendEvent(dpy, int(window_id), 0, 0, ctypes.byref(event))
        xlib.XSync(dpy, 0)
    finally:
        xlib.XCloseDisplay(dpy)
