#!/usr/bin/env python3
"""A stand-in Secret Service (org.freedesktop.secrets) on the session bus that takes every
call and never answers, as a hung keyring does: prints "ready" once it owns the name, then
one line per call with the method's name. Run it with session_bus.GI_PYTHON in the test's
environment, or from a test:

    with silent_secret_service(env) as keyring:
        ... run the program with env ...
        wait(lambda: "OpenSession" in keyring.calls(), 20, "the keyring's first call")
"""
import os
import sys

try:  # imported as support.<module> by the end-to-end tests, or run as a script
    from .silent_service import silent_service
except ImportError:
    from bus_service import serve_silently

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


def silent_secret_service(env):
    return silent_service(os.path.abspath(__file__), env, "the silent keyring")


if __name__ == "__main__":
    sys.exit(serve_silently("org.freedesktop.secrets", "/org/freedesktop/secrets", XML))
