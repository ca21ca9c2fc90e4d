"""A stand-in org.freedesktop.FileManager1 on the session bus: prints "ready" once it owns
the name, then one line per ShowItems call with the URIs it was given, blank-separated.
Run it with session_bus.GI_PYTHON in the test's environment."""
import sys

from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""


def call(connection, sender, path, interface, method, parameters, invocation):
    if method == "ShowItems":
        print(" ".join(parameters.unpack()[0]), flush=True)
    invocation.return_value(None)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.register_object("/org/freedesktop/FileManager1", Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0],
                        call, None, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: print("ready", flush=True), lambda *_: loop.quit())
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
