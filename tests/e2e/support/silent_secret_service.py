#!/usr/bin/env python3
"""A stand-in Secret Service (org.freedesktop.secrets) on the session bus that misbehaves:
by default it takes every call and never answers, as a hung keyring does; with
`--error-after SECONDS` it answers every call with an error after that delay; with
`--malformed` it answers every call at once with a reply of the wrong shape. It prints
"ready" once it owns the name, then one line per call with the method's name. Run it with
session_bus.GI_PYTHON in the test's environment, or from a test:

    with silent_secret_service(env) as keyring:
        ... run the program with env ...
        wait(lambda: "OpenSession" in keyring.calls(), 20, "the keyring's first call")
"""
import argparse
import os
import re
import sys

try:  # imported as support.<module> by the end-to-end tests, or run as a script
    from .silent_service import silent_service
except ImportError:
    from bus_service import serve, serve_silently

XML = """<node><interface name="org.freedesktop.Secret.Service">
  <method name="OpenSession">
    <arg type="s" direction="in"/><arg type="v" direction="in"/>
    <arg type="v" direction="out"/><arg type="o" direction="out"/>
  </method>
  <method name="SearchItems">
    <arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/><arg type="ao" direction="out"/>
  </method>
  <method name="Unlock">
    <arg type="ao" direction="in"/><arg type="ao" direction="out"/><arg type="o" direction="out"/>
  </method>
  <method name="GetSecrets">
    <arg type="ao" direction="in"/><arg type="o" direction="in"/><arg type="a{o(oayays)}" direction="out"/>
  </method>
  <method name="ReadAlias">
    <arg type="s" direction="in"/><arg type="o" direction="out"/>
  </method>
</interface></node>"""


def silent_secret_service(env, *args):
    """args: the script's options, e.g. ("--error-after", "4.5") or ("--malformed",)."""
    return silent_service(os.path.abspath(__file__), env, "the silent keyring", args)


def serve_badly(error_after, malformed):
    from gi.repository import GLib

    def call(connection, sender, path, interface, method, parameters, invocation):
        print(method, flush=True)
        if malformed:
            # Declared with a string out-argument below, so the bus lets it through.
            invocation.return_value(GLib.Variant("(s)", ("not a secret service reply",)))
            return
        GLib.timeout_add(int(error_after * 1000), lambda: invocation.return_dbus_error(
            "org.freedesktop.DBus.Error.Failed", "the keyring is broken") and False)

    xml = XML
    if malformed:
        xml = re.sub(r'<arg type="[^"]*" direction="out"/>', "", XML)
        xml = xml.replace("</method>", '<arg type="s" direction="out"/></method>')
    return serve("org.freedesktop.secrets", "/org/freedesktop/secrets", xml, call)


if __name__ == "__main__":
    options = argparse.ArgumentParser()
    options.add_argument("--error-after", type=float)
    options.add_argument("--malformed", action="store_true")
    options = options.parse_args()
    if options.error_after is None and not options.malformed:
        sys.exit(serve_silently("org.freedesktop.secrets", "/org/freedesktop/secrets", XML))
    sys.exit(serve_badly(options.error_after or 0.0, options.malformed))
