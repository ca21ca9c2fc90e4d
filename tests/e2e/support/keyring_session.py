#!/usr/bin/env python3
"""A real Secret Service for tests: gnome-keyring-daemon (secrets component only) on the
given session bus, in a throwaway home, its "login" collection created and unlocked with
a known password.

    with private_session_bus() as env, keyring_daemon(env) as keyring_env:
        ... run the program with keyring_env (HOME and XDG folders point at the
            throwaway home, so the program's data folder lives there too) ...

lock_default_collection(env) locks the default collection (no prompt is needed to lock),
for tests of the "never prompt" path. It uses python3-gi with the Secret typelib.
"""
import contextlib
import os
import subprocess
import tempfile

try:  # imported as support.<module> by the end-to-end tests, or run as a script
    from . import waits
    from .app_run import home_env
    from .session_bus import GI_PYTHON, wait_for_name
except ImportError:
    import waits
    from app_run import home_env
    from session_bus import GI_PYTHON, wait_for_name

PASSWORD = "orlenta-test-keyring"


@contextlib.contextmanager
def keyring_daemon(env, home=None):
    with contextlib.ExitStack() as stack:
        if home is None:
            home = stack.enter_context(tempfile.TemporaryDirectory(prefix="orlenta-keyring-"))
        keyring_env = dict(env)
        runtime = os.path.join(home, "run")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        keyring_env.update(home_env(home), XDG_RUNTIME_DIR=runtime)
        daemon = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            env=keyring_env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            daemon.stdin.write(PASSWORD.encode())
            daemon.stdin.close()
            wait_for_name("org.freedesktop.secrets", keyring_env)
            yield keyring_env
        finally:
            waits.ended(daemon, "the keyring daemon")


def lock_default_collection(env):
    script = (
        "import gi; gi.require_version('Secret', '1'); from gi.repository import Secret\n"
        "s = Secret.Service.get_sync(Secret.ServiceFlags.NONE, None)\n"
        "c = Secret.Collection.for_alias_sync(s, 'default', Secret.CollectionFlags.NONE, None)\n"
        "s.lock_sync([c], None)\n"
        "assert c.get_locked() or Secret.Collection.for_alias_sync(s, 'default', 0, None).get_locked()\n")
    waits.run([GI_PYTHON, "-c", script], what="the keyring's default collection to lock", env=env, check=True)
