"""What every end-to-end run of the application shares (standard library only): the
executable under test, the throwaway home it runs in and its folders there, and the search
for its windows."""
import os

from support import waits

BUNDLE_ID = "com.tovan.orlentaarchive"


def executable():
    exe = os.environ.get("ORLENTA_EXE")
    if not exe or not os.path.exists(exe):
        raise SystemExit("ORLENTA_EXE must name the built orlenta-archive")
    return exe


def home_env(home):
    """The variables that put HOME and the XDG data and configuration folders in `home`."""
    return {
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
    }


class RunFolders:
    """The application's folders for a run whose environment is `self.env`."""

    @property
    def data_dir(self):
        return os.path.join(self.env["XDG_DATA_HOME"], BUNDLE_ID)

    @property
    def log_path(self):
        return os.path.join(self.env["XDG_DATA_HOME"], "Orlenta Archive", "logs", "orlenta-archive.log")


class WindowSearchError(RuntimeError):
    """xdotool's search ended with an X error; the message is its error text."""


def find_windows(env, pid, title_regex=".", visible_only=True, timeout=10.0):
    """The X windows of process `pid` whose title matches. xdotool's search ends with an X
    error (BadWindow) and lists nothing when another client's window goes away while it walks
    the tree, as a lock window does at unlocking: that is searched again, never taken for "no
    such window"."""
    cmd = ["xdotool", "search", "--all", "--pid", str(pid), "--name", title_regex]
    if visible_only:
        cmd.insert(2, "--onlyvisible")

    def search():
        out = waits.run(cmd, what="xdotool to list the windows", capture_output=True, text=True, env=env)
        if "X Error" in out.stderr:
            raise WindowSearchError(" ".join(out.stderr.split())[:300])
        return out

    out = waits.until(search, timeout, "a window search that xdotool completes", interval=0.02,
                      retry=(WindowSearchError,))
    return out.stdout.split()
