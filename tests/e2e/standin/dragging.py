"""Drags from another program onto the account window, as a person does with the mouse:
the drag source (support/drag_source.py) is pressed, the pointer moves onto the open
conversation until the caller's condition holds, and lets go there.

    drag(session, ["--files", "/tmp/a.pdf"], lambda: ...)   # files, as a file manager drags them
    drag(session, ["--text", "hello"], lambda: ...)          # a text only
"""
import os
import subprocess
import threading

from support import waits
from support.session_bus import GI_PYTHON

DRAG_SOURCE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support",
                           "drag_source.py")
# Below the account window (1100x800 at the top left of the screen).
SOURCE_X, SOURCE_Y = 1140, 900


class DragSource:
    """The drag source program, its lines read as they come."""

    def __init__(self, env, args):
        self.lines = []
        self.process = subprocess.Popen([GI_PYTHON, DRAG_SOURCE, str(SOURCE_X), str(SOURCE_Y)] + list(args), env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def close(self):
        waits.ended(self.process, "the drag source")
        self.process.stdout.close()


def xdotool(session, *args):
    waits.run(["xdotool", *args], env=session.env, check=True, capture_output=True)


def conversation_point(session):
    """A point on the open conversation (right of the rail and the chat list),
    in screen coordinates."""
    window = session.wait(lambda: session.windows(), 30, "the account window")[0]
    out = waits.run(["xdotool", "getwindowgeometry", "--shell", window], what="the place of window " + window,
                    env=session.env, capture_output=True, text=True).stdout
    g = dict(line.split("=", 1) for line in out.split() if "=" in line)
    x, y, width, height = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    return x + 404 + (width - 404) // 2, y + height // 2


def drag(session, args, arrived, before_release=None):
    """Presses on a new drag source, moves onto the conversation until arrived() holds, and
    lets go there; before_release() runs just before the button goes up."""
    source = DragSource(session.env, args)
    try:
        session.wait(lambda: "ready" in source.lines, 30, "the drag source window")
        tx, ty = conversation_point(session)
        step = [0]

        def moved_over():
            step[0] += 1
            # Press on the source again if a busy machine lost the press before the drag began.
            if "begun" not in source.lines:
                if step[0] % 10 == 1:
                    xdotool(session, "mouseup", "1", "mousemove", str(SOURCE_X + 60), str(SOURCE_Y + 30),
                            "mousedown", "1")
                return False
            xdotool(session, "mousemove", str(tx + step[0] % 3), str(ty))
            return arrived()
        session.wait(moved_over, 60, "the drag over the conversation")
        if before_release:
            before_release()
        xdotool(session, "mouseup", "1")
        session.wait(lambda: "ended" in source.lines, 30, "the drag to end")
    finally:
        source.close()
