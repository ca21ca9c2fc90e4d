#!/usr/bin/env python3
"""A stand-in StatusNotifierWatcher for tests: owns org.kde.StatusNotifierWatcher on the
session bus, claims that a host is present, and records the items that register.

Run it as a process next to the program under test:
    python3 sni_watcher.py            # prints "ready" once it owns the name
Each registration is printed as "registered <bus name><object path>"; the list is also
readable as the watcher's RegisteredStatusNotifierItems property (see sni_probe.py).
It exits when its session bus goes away or on SIGTERM.
"""
import os
import signal
import sys

try:
    import gi
except ImportError:
    if __name__ == "__main__" and os.path.exists("/usr/bin/python3") and sys.executable != "/usr/bin/python3":
        # A Python without the GObject bindings (a version manager's, say): use the system's.
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


class Watcher:
    def __init__(self, loop):
        self.loop = loop
        self.items = []  # "<bus name><object path>"
        self.watches = {}

    def item_key(self, sender, service):
        # Items register either their object path (sender is the bus name) or a bus name.
        if service.startswith("/"):
            return sender + service
        return service + "/StatusNotifierItem"

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            key = self.item_key(sender, params.unpack()[0])
            if key not in self.items:
                self.items.append(key)
                owner = key.split("/", 1)[0]
                self.watches[key] = Gio.bus_watch_name_on_connection(
                    connection, owner, Gio.BusNameWatcherFlags.NONE, None,
                    lambda *_: self.forget(connection, key))
                connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME,
                                       "StatusNotifierItemRegistered", GLib.Variant("(s)", (key,)))
                print("registered " + key, flush=True)
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def forget(self, connection, key):
        if key in self.items:
            self.items.remove(key)
            Gio.bus_unwatch_name(self.watches.pop(key))
            connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME,
                                   "StatusNotifierItemUnregistered", GLib.Variant("(s)", (key,)))
            print("unregistered " + key, flush=True)

    def on_get(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None


def main():
    loop = GLib.MainLoop()
    watcher = Watcher(loop)
    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    connection.set_exit_on_close(False)
    connection.connect("closed", lambda *_: loop.quit())
    connection.register_object(WATCHER_PATH, node.interfaces[0], watcher.on_call, watcher.on_get, None)

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        print("name taken", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, WATCHER_NAME, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit() or False)
    loop.run()


if __name__ == "__main__":
    main()
