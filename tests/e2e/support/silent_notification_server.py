"""A stand-in org.freedesktop.Notifications on the session bus that takes every call and
never answers, as a hung notification server does: prints "ready" once it owns the name,
then one line per call with the method's name. Run it with session_bus.GI_PYTHON in the
test's environment, or from a test:

    with silent_notification_server(env) as server:
        ... run the program with env ...
        wait(lambda: "Notify" in server.calls(), 20, "the notice")
"""
import contextlib
import os
import subprocess
import sys
import threading

try:  # imported as support.<module> by the end-to-end tests, or run as a script
    from .session_bus import GI_PYTHON
    from .waits import WaitTimeout, ended, line
except ImportError:
    from bus_service import serve

XML = """<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
</interface></node>"""

unanswered = []  # held, so no reply (not even an error) is ever sent


def call(connection, sender, path, interface, method, parameters, invocation):
    unanswered.append(invocation)
    print(method, flush=True)


class Server:
    def __init__(self, env):
        self._process = subprocess.Popen([GI_PYTHON, os.path.abspath(__file__)], env=env, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, text=True)
        try:
            ready = line(self._process.stdout, 20, "the silent notification server's ready line")
        except WaitTimeout:
            self.close()
            raise
        if ready.strip() != "ready":
            self.close()
            raise RuntimeError("the silent notification server did not start")
        self._calls = []
        self._lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for method in self._process.stdout:
            with self._lock:
                self._calls.append(method.strip())

    def calls(self):
        """The methods called so far, oldest first."""
        with self._lock:
            return list(self._calls)

    def close(self):
        ended(self._process, "the silent notification server")
        self._process.stdout.close()


@contextlib.contextmanager
def silent_notification_server(env):
    server = Server(env)
    try:
        yield server
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(serve("org.freedesktop.Notifications", "/org/freedesktop/Notifications", XML, call))
