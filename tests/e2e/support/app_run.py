"""What every end-to-end run of the application shares (standard library only): the
executable under test, and the throwaway home it runs in and its folders there."""
import os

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
