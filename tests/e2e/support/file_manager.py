"""A stand-in org.freedesktop.FileManager1 on the session bus: prints "ready" once it owns
the name, then one line per ShowItems call with the URIs it was given, blank-separated.
Run it with session_bus.GI_PYTHON in the test's environment."""
import sys

from bus_service import serve

XML = """<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""


def call(connection, sender, path, interface, method, parameters, invocation):
    if method == "ShowItems":
        print(" ".join(parameters.unpack()[0]), flush=True)
    invocation.return_value(None)


if __name__ == "__main__":
    sys.exit(serve("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", XML, call))
