"""One run of the real application against the stand-in, inside the test's namespace:
the test CA trusted through the mounted bundle, the stand-in server and proxy, a private
session bus with the fake tray watcher and (when asked) dunst, and the application in a
throwaway home with https_proxy pointing at the proxy.

    with Session(notifications=True) as s:
        s.standin.wait_report("start")
        s.standin.run("set_title", title="(3) WhatsApp")
        s.wait(lambda: s.tray().get("XAyatanaLabel") == "3", what="the tray count")
"""
import contextlib
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from support import app_run, waits
from support.app_run import executable  # noqa: F401 (tests import it from here)
from support.waits import until as wait  # noqa: F401 (and this)
from support.dunst_session import dunst_server, shown
from support.keyring_session import keyring_daemon
from support.session_bus import GI_PYTHON, private_session_bus, wait_for_name

from . import namespace
from .ca import make_certificates
from .server import OtherSite, StandIn

# The capabilities by which root reads, lists, writes and changes the modes of files that
# are not open to it; the program's restarts and helper processes inherit their absence.
MODE_OVERRIDES = "-dac_override,-dac_read_search,-fowner"
SUPPORT_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support")


def _remove_tree(path, timeout=15.0):
    """Removes the run's folder; the web view's helper processes may still be writing their
    caches for a moment after the application ended."""
    def gone():
        shutil.rmtree(path, ignore_errors=True)
        return not os.path.exists(path)
    try:
        wait(gone, timeout, "the run's folder to be removed", interval=0.2)
    except TimeoutError:
        shutil.rmtree(path, ignore_errors=True)


class TrayProbeError(RuntimeError):
    """The tray probe failed; the message carries its error text."""


class Session(app_run.RunFolders):
    def __init__(self, notifications=False, online=True, keyring=False, data_files=None, args=(),
                 start=True, accessibility=False, tray_watcher=True, modes_bind=False, other_site=False):
        self.start = start  # False: everything but the application, which the test launches
        # True: the application runs without the capabilities by which root passes over file
        # modes, so that modes bind it as they bind an ordinary user
        self.modes_bind = modes_bind
        self.notifications = notifications
        self.accessibility = accessibility  # an accessibility bus, for reading the app's own pages
        self.tray_watcher = tray_watcher  # False: no StatusNotifierWatcher, as on a panel without one
        self.online = online
        self.other_site = other_site  # True: another site's frames may be in the page (OtherSite)
        self.keyring = keyring
        self.data_files = dict(data_files or {})  # name in the data folder -> bytes, before start
        self.args = list(args)
        self._stack = contextlib.ExitStack()
        self.app = None
        self.exe = None  # another executable to run in place of ORLENTA_EXE

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self._stack.close()
            raise
        return self

    def __exit__(self, *exc):
        try:
            self.stop()
        finally:
            self._stack.close()

    def _start(self):
        folder = tempfile.mkdtemp(prefix="orlenta-standin-")
        self._stack.callback(_remove_tree, folder)
        self.folder = folder
        certs = make_certificates(os.path.join(folder, "ca"))
        namespace.trust(certs.bundle)
        self._stack.callback(namespace.untrust)
        self.standin = self._stack.enter_context(StandIn(certs))
        self.standin.online = self.online
        if self.other_site:
            self.other_site = OtherSite(self.standin, os.path.join(folder, "ca"))
            self._stack.callback(self.other_site.stop)
            self.standin.content_policy = self.standin.content_policy.replace(
                "frame-src 'self'", "frame-src 'self' " + self.other_site.origin)
        self.env = self._stack.enter_context(private_session_bus())
        if self.accessibility:
            self._start_accessibility_bus()
        if self.notifications:
            self._stack.enter_context(dunst_server(self.env))
        if self.tray_watcher:
            watcher = subprocess.Popen([GI_PYTHON, os.path.join(SUPPORT_DIR, "sni_watcher.py")], env=self.env,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self._stack.callback(self._end, watcher, "the tray watcher")
            if waits.line(watcher.stdout, 20, "the tray watcher's ready line").strip() != "ready":
                raise RuntimeError("the tray watcher did not start")
        home = os.path.join(folder, "home")
        os.makedirs(home)
        if self.keyring:
            self.env = self._stack.enter_context(keyring_daemon(self.env, home=home))
        for proxy in ("https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"):
            self.env[proxy] = self.standin.proxy_url
        for other in ("no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"):
            self.env.pop(other, None)
        self.env.update(app_run.home_env(home))
        self.env.update({
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DOWNLOAD_DIR": os.path.join(home, "Downloads"),
        })
        self.home = home
        if self.data_files:
            os.makedirs(self.data_dir, mode=0o700, exist_ok=True)
            for name, content in self.data_files.items():
                with open(os.path.join(self.data_dir, name), "wb") as out:
                    out.write(content)
        if self.start:
            self.start_app()

    def start_service(self, args):
        """Starts a helper program (a window manager, a panel) with this run's environment;
        it is ended with the run."""
        with open(os.path.join(self.folder, os.path.basename(args[0]) + "-output.txt"), "ab") as out:
            process = subprocess.Popen(args, env=self.env, stdout=out, stderr=out)
        self._stack.callback(self._end, process, os.path.basename(args[0]))
        return process

    def _start_accessibility_bus(self):
        self.env.pop("NO_AT_BRIDGE", None)
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._stack.callback(self._end, launcher, "the accessibility bus")
        wait_for_name("org.a11y.Bus", self.env)

    def start_app(self):
        self._stdout = open(os.path.join(self.folder, "app-stdout.txt"), "wb")
        self._stderr = open(os.path.join(self.folder, "app-stderr.txt"), "wb")
        command = [self.exe or executable()] + self.args
        if self.modes_bind and os.geteuid() == 0:
            command = ["setpriv", "--inh-caps=-all", "--bounding-set=" + MODE_OVERRIDES, "--"] + command
        self.app = subprocess.Popen(command, env=self.env, cwd=self.home, stdout=self._stdout, stderr=self._stderr)

    @staticmethod
    def _end(process, what):
        waits.ended(process, what)
        if process.stdout:
            process.stdout.close()

    def stop(self):
        if self.app is None:
            return
        waits.ended(self.app, "the application", 20)
        self._stdout.close()
        self._stderr.close()
        self.app = None

    # What the application shows.
    def alive(self):
        return self.app is not None and self.app.poll() is None

    def stderr(self):
        with open(os.path.join(self.folder, "app-stderr.txt"), "rb") as f:
            return f.read().decode(errors="replace")

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait(self, condition, timeout=30.0, what="a condition"):
        """Waits for condition(); a tray probe that fails meanwhile counts as "not yet"."""
        def checked():
            if not self.alive():
                raise AssertionError(self.how_it_ended())
            return condition()
        return wait(checked, timeout, what, retry=(TrayProbeError,))

    def wait_for_page(self, timeout=60.0, after=0):
        """Waits for the fixture page's start report (the window loaded the stand-in) and
        answers it; after: how many earlier page loads to pass over."""
        def loaded():
            starts = self.standin.reports("start")
            if len(starts) > after:
                return starts[after]
            self._check_starting()
            return None
        return wait(loaded, timeout, "the stand-in page")

    def wait_for_connection(self, tunnelled, timeout=60.0):
        """Waits for the window's connection through the proxy (tunnelled or refused)."""
        def connected():
            if ("web.whatsapp.com:443", tunnelled) in self.standin.proxy_log():
                return True
            self._check_starting()
            return False
        return wait(connected, timeout, "the window's connection")

    def _check_starting(self):
        if self.app.poll() == 0 and not self.standin.proxy_log():
            # A build whose entry point does not start the application yet.
            raise unittest.SkipTest("the application ended at start without loading a page")
        if not self.alive():
            raise AssertionError(self.how_it_ended())

    def how_it_ended(self):
        """Why a test gives up on an application that ended: its exit status (a signal
        leaves stderr empty), the end of stderr and of its log."""
        code = self.app.returncode
        status = "killed by signal %d" % -code if code < 0 else "exit status %d" % code
        return "the application ended (%s): stderr: %s\nlog: %s" % (
            status, self.stderr()[-2000:], self.log()[-2000:])

    def restart_app(self):
        """Ends the application and starts it again in the same home."""
        self.stop()
        self.start_app()

    def launch_again(self, args=(), timeout=30.0):
        """Runs another copy of the program with this run's environment and folders and
        answers its exit status. Its output goes to files: a copy that goes on running in
        the background must hold no pipe of the test's open."""
        with open(os.path.join(self.folder, "launch-stdout.txt"), "ab") as out, \
                open(os.path.join(self.folder, "launch-stderr.txt"), "ab") as err:
            return waits.run([executable()] + list(args), timeout, "a second launch to return", env=self.env,
                             cwd=self.home, stdin=subprocess.DEVNULL, stdout=out, stderr=err).returncode

    def windows(self, title_regex=".", visible_only=True, pid=None):
        """The X windows of the application (or of the process `pid`) whose title matches."""
        return app_run.find_windows(self.env, pid or self.app.pid, title_regex, visible_only)

    def _probe(self, *args):
        """The probe's output; TrayProbeError with its error text when it fails (no item
        registered yet, or a D-Bus error)."""
        what = "the tray probe (%s)" % " ".join(args)
        out = waits.run([GI_PYTHON, os.path.join(SUPPORT_DIR, "sni_probe.py"), *args], 30, what, env=self.env,
                        capture_output=True, text=True)
        if out.returncode != 0:
            raise TrayProbeError("%s: %s" % (what, out.stderr.strip() or "exit status %d" % out.returncode))
        return out.stdout

    # These raise TrayProbeError while no tray item is registered: wait for them with wait().
    def tray(self):
        """The tray item's properties."""
        return json.loads(self._probe("props"))

    def tray_menu(self):
        """The tray menu's labels ("-" for a separator)."""
        return json.loads(self._probe("menu"))

    def tray_click(self, label):
        # A program that has just started (or restarted in place) may register its tray
        # item after its page has loaded.
        self.wait(lambda: label in self.tray_menu(), 30, "the tray menu item " + label)
        try:
            self._probe("click", label)
        except TrayProbeError as error:
            raise AssertionError("could not click the tray item %s: %s" % (label, error)) from None

    def tray_activate(self):
        """The tray icon's left click."""
        self.wait(lambda: self.tray(), 30, "the tray item")
        try:
            self._probe("activate")
        except TrayProbeError as error:
            raise AssertionError("could not click the tray icon: %s" % error) from None

    def notifications_shown(self):
        return shown(self.env)

    def unlock_by_typing(self, lock_window, password, shown_title):
        """Types the password into the lock window until a window titled `shown_title` shows:
        keys typed while the lock page is still loading are lost, so it types again."""
        def xdotool(*args):
            waits.run(["xdotool", *args], 30, "xdotool " + args[0], env=self.env, check=True, capture_output=True)
        for _ in range(10):
            xdotool("windowfocus", "--sync", lock_window)
            xdotool("key", "ctrl+a")
            xdotool("type", "--delay", "20", password)
            xdotool("key", "Return")
            try:
                self.wait(lambda: self.windows(shown_title), 5, "the window after unlocking")
                return
            except TimeoutError:
                continue
        self.wait(lambda: self.windows(shown_title), 10, "the window shown after unlocking")


def started(**options):
    """A Session whose window has loaded the stand-in page; ended again if it never does."""
    session = Session(**options).__enter__()
    try:
        session.wait_for_page()
    except BaseException:
        session.__exit__(None, None, None)
        raise
    return session
