"""A stand-in org.freedesktop.Notifications on the session bus that takes every call and
never answers, as a hung notification server does: prints "ready" once it owns the name,
then one line per call with the method's name. Run it with session_bus.GI_PYTHON in the
test's environment, or from a test:

    with silent_notification_server(env) as server:
        ... run the program with env ...
        wait(lambda: "Notify" in server.calls(), 20, "the notice")
"""
import os
import sys

try:  # imported as support.<module> by the end-to-end tests, or run as a script
    from .silent_service import silent_service
except ImportError:
    from bus_service import serve_silently

XML = """<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
</interface></node>"""


def silent_notification_server(env):
    return silent_service(os.path.abspath(__file__), env, "the silent notification server")


if __name__ == "__main__":
    sys.exit(serve_silently("org.freedesktop.Notifications", "/org/freedesktop/Notifications", XML))
