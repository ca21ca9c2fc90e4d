"""Every wait of the end-to-end tests goes through here (standard library only): each has a
bound, and one that runs out raises WaitTimeout naming what it waited for.

    until(lambda: os.path.exists(path), 30, "the settings file")
    run(["xdotool", "key", "Escape"], what="xdotool to press Escape", env=env, check=True)
    ready = line(process.stdout, 20, "the tray watcher's ready line")
    reply = rest(process.stdout, 30, "the host's reply")
    ended(process, "the notification server")
"""
import subprocess
import threading
import time


class WaitTimeout(TimeoutError):
    """A bounded wait ran out; its message names what was awaited and the last error met."""

    def __init__(self, what, timeout, last_error=None):
        message = "timed out after %.0f s waiting for %s" % (timeout, what)
        if last_error is not None:
            message += " (last error: %s)" % last_error
        super().__init__(message)
        self.what = what
        self.last_error = last_error


def until(condition, timeout=30.0, what="a condition", interval=0.05, retry=()):
    """Calls condition() until it answers something truthy, and answers that. An exception
    of a type in retry counts as "not yet"; the last one is named if the time runs out."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
        except retry as error:
            value, last_error = None, error
        if value:
            return value
        if time.monotonic() > deadline:
            raise WaitTimeout(what, timeout, last_error)
        time.sleep(interval)


def run(args, timeout=30.0, what=None, **options):
    """subprocess.run with a bound: a command that outlasts it is killed and WaitTimeout
    names it (what, or the command line)."""
    try:
        return subprocess.run(args, timeout=timeout, **options)
    except subprocess.TimeoutExpired:
        raise WaitTimeout(what or " ".join(str(a) for a in args), timeout) from None


def line(stream, timeout, what):
    """The next line a child process writes to the pipe `stream` ("" once it is closed)."""
    return _read(stream.readline, timeout, what)


def rest(stream, timeout, what):
    """Everything a child process writes to the pipe `stream` until it closes it."""
    return _read(stream.read, timeout, what)


def _read(read, timeout, what):
    # A reader thread takes it, so neither a silent child nor half a line can block.
    got = []
    reader = threading.Thread(target=lambda: got.append(read()), daemon=True)
    reader.start()
    reader.join(timeout)
    if not got:
        raise WaitTimeout(what, timeout)
    return got[0]


def exited(process, timeout, what):
    """Waits for the process to end by itself; answers its exit status."""
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        raise WaitTimeout("%s to end" % what, timeout) from None


def ended(process, what, timeout=10.0):
    """Ends a child process: SIGTERM, then SIGKILL if it outlasts timeout; answers its exit
    status. Even a killed process gets a bound, for one stuck in the kernel."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            exited(process, timeout, what + " after SIGKILL")
    return process.returncode
