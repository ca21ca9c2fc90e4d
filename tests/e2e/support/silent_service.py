"""Runs a silent stand-in service script (see bus_service.serve_silently) for a test, and
reads the method names it prints, one line per call."""
import contextlib
import subprocess
import threading

from .session_bus import GI_PYTHON
from .waits import WaitTimeout, ended, line


class SilentService:
    def __init__(self, script, env, what, args=()):
        self._what = what
        self._process = subprocess.Popen([GI_PYTHON, script, *args], env=env, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, text=True)
        try:
            ready = line(self._process.stdout, 20, what + "'s ready line")
        except WaitTimeout:
            self.close()
            raise
        if ready.strip() != "ready":
            self.close()
            raise RuntimeError(what + " did not start")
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
        """Ends the service; its bus name is free for one that answers."""
        ended(self._process, self._what)
        self._process.stdout.close()


@contextlib.contextmanager
def silent_service(script, env, what, args=()):
    service = SilentService(script, env, what, args)
    try:
        yield service
    finally:
        service.close()
