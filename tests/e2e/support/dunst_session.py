#!/usr/bin/env python3
"""A real notification server for tests: dunst on the given session bus, with its default
settings. Needs a display (the tests run under xvfb-run).

    with private_session_bus() as env, dunst_server(env):
        ... run the program with env ...
        wait_until(lambda: "Download complete" in [n["summary"] for n in shown(env)])

shown(env) closes what is on screen (dunst keeps only closed notifications in its history)
and answers every notification so far as {"summary", "body", "appname"}, newest first;
with_text adds "text": what the server put on screen (its markup read as the server reads it).

Command line, against $DBUS_SESSION_BUS_ADDRESS:  python3 dunst_session.py history
prints that list, with "text", as JSON.
"""
import contextlib
import json
import os
import subprocess
import sys

try:  # imported as support.<module> by the end-to-end tests, or run as a script
    from . import waits
    from .session_bus import wait_for_name
except ImportError:
    import waits
    from session_bus import wait_for_name


@contextlib.contextmanager
def dunst_server(env):
    server = subprocess.Popen(["dunst"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for_name("org.freedesktop.Notifications", env)
        yield server
    finally:
        waits.ended(server, "the notification server")


def shown(env=None, with_text=False):
    env = env if env is not None else dict(os.environ)
    waits.run(["dunstctl", "close-all"], what="dunstctl to close the notifications", env=env, check=True)
    out = waits.run(["dunstctl", "history"], what="dunstctl to answer the history", env=env, check=True,
                    capture_output=True, text=True).stdout
    notes = json.loads(out)["data"][0]
    found = []
    for note in notes:
        fields = {key: note.get(key, {}).get("data", "") for key in ("summary", "body", "appname")}
        if with_text:
            fields["text"] = on_screen(note.get("message", {}).get("data", ""))
        found.append(fields)
    return found


def on_screen(markup):
    import gi
    gi.require_version("Pango", "1.0")
    from gi.repository import Pango
    ok, _, text, _ = Pango.parse_markup(markup, -1, "\0")
    return text if ok else markup


if __name__ == "__main__":
    if sys.argv[1:] != ["history"]:
        print("usage: dunst_session.py history", file=sys.stderr)
        sys.exit(2)
    print(json.dumps(shown(with_text=True)))
