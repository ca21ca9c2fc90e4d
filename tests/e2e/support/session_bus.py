"""A private D-Bus session bus for one test: no service activation, so nothing starts
behind the test's back (no keyring, no notification server) and parallel tests never meet.

    with private_session_bus() as env:      # env: os.environ plus DBUS_SESSION_BUS_ADDRESS
        subprocess.run([...], env=env)

Also: wait_for_name(name, env) waits until a bus name has an owner, and GI_PYTHON names a
Python with the GObject bindings for running sni_watcher.py and sni_probe.py (the Python
running the test may be one without them).
"""
import contextlib
import importlib.util
import os
import subprocess
import sys
import tempfile

try:  # imported as support.<module> by the end-to-end tests, or run beside a script
    from . import waits
except ImportError:
    import waits

GI_PYTHON = sys.executable if importlib.util.find_spec("gi") else "/usr/bin/python3"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


@contextlib.contextmanager
def private_session_bus(base_env=None):
    env = dict(base_env if base_env is not None else os.environ)
    with tempfile.TemporaryDirectory(prefix="orlenta-bus-") as folder:
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as out:
            out.write(BUS_CONFIG.format(dir=folder))
        daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            address = waits.line(daemon.stdout, 15, "the private session bus's address").strip()
            if not address:
                raise RuntimeError("the private session bus did not start")
            env["DBUS_SESSION_BUS_ADDRESS"] = address
            env["NO_AT_BRIDGE"] = "1"
            yield env
        finally:
            waits.ended(daemon, "the private session bus")
            daemon.stdout.close()


def name_has_owner(name, env):
    result = waits.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
         "--method", "org.freedesktop.DBus.NameHasOwner", name],
        10, "the bus to say whether %s has an owner" % name, env=env, capture_output=True, text=True)
    return result.returncode == 0 and "true" in result.stdout


def wait_for_name(name, env, deadline=15.0):
    waits.until(lambda: name_has_owner(name, env), deadline, "%s on the session bus" % name)
