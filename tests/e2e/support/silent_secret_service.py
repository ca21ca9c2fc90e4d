#!/usr/bin/env python3
"""A stand-in Secret Service (org.freedesktop.secrets) on the session bus that takes every
call and never answers, as a hung keyring does: prints "ready" once it owns the name, then
one line per call with the method's name. Run it with session_bus.GI_PYTHON in the test's
environment, or from a test:

    with silent_secret_service(env) as keyring:
        ... run the program with env ...
        wait(lambda: "OpenSession" in keyring.calls(), 20, "the keyring's first call")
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

XML = """<node><interface name="org.freedesktop.Secret.Service">
  <method name="OpenSession">
    <arg type="s" direction="in"/><arg type="v" direction="in"/>
    <arg type="v" direction="out"/><arg type="o" direction="out"/>
  </method>
  <method name="SearchItems">
    <arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/><arg type="ao" direction="out"/>
  </method>
  <method name="Unlock">
    <arg type="ao" direction="in"/><arg type="ao" direction="out"/><arg type="o" direction="out"/>
  </method>
  <method name="GetSecrets">
    <arg type="ao" direction="in"/><arg type="o" direction="in"/><arg type="a{o(oayays)}" direction="out"/>
  </method>
  <method name="ReadAlias">
    <arg type="s" direction="in"/><arg type="o" direction="out"/>
  </method>
</interface></node>"""

unanswered = []  # held, so no reply (not even an error) is ever sent


def call(connection, sender, path, interface, method, parameters, invocation):
    unanswered.append(invocation)
    print(method, flush=True)


class Service:
    def __init__(self, env):
        self._process = subprocess.Popen([GI_PYTHON, os.path.abspath(__file__)], env=env, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, text=True)
        try:
            ready = line(self._process.stdout, 20, "the silent keyring's ready line")
        except WaitTimeout:
            self.close()
            raise
        if ready.strip() != "ready":
            self.close()
            raise RuntimeError("the silent keyring did not start")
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
        """Ends the service; its name is free for a keyring that answers."""
        ended(self._process, "the silent keyring")
        self._process.stdout.close()


@contextlib.contextmanager
def silent_secret_service(env):
    service = Service(env)
    try:
        yield service
    finally:
        service.close()


if __name__ == "__main__":
    sys.exit(serve("org.freedesktop.secrets", "/org/freedesktop/secrets", XML, call))
