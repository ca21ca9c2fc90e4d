"""One of the application's own pages (settings, archive) as a person meets it: read
through the accessibility bus (a Session started with accessibility=True) and driven with
the pointer and the keyboard through xdotool.

    page = Page(session, "Orlenta Archive — Local message archive")
    page.click(page.wait_for(role="push button", name="Refresh"))
    page.wait_for(text="3 encrypted records · key in system keyring")
"""
import json
import os

from support import waits
from support.session_bus import GI_PYTHON

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessible.py")


def matches(node, role=None, name=None, text=None, contains=None, checked=None):
    return ((role is None or node["role"] == role) and (name is None or node["name"] == name)
            and (text is None or node["text"] == text)
            and (checked is None or ("checked" in node["states"]) == checked)
            and (contains is None or contains in node["text"] or contains in node["name"]))


def container_text(nodes, role):
    """The text of the node that holds the first node of the role (for example the list
    around "article" cards: its text is the cards' texts, one line per part), or "" when
    there is no such node."""
    for i, node in enumerate(nodes):
        if node["role"] == role:
            for parent in reversed(nodes[:i]):
                if parent["depth"] == node["depth"] - 1:
                    return parent["text"]
    return ""


class Page:
    def __init__(self, session, title):
        self.session = session
        self.title = title

    def nodes(self):
        out = waits.run([GI_PYTHON, READER, self.title], 60, "the accessibility tree of %r" % self.title,
                        env=self.session.env, capture_output=True, text=True)
        try:
            return json.loads(out.stdout) if out.returncode == 0 else []
        except ValueError:
            return []

    def find_all(self, nodes=None, **match):
        return [n for n in (self.nodes() if nodes is None else nodes) if matches(n, **match)]

    def wait_for(self, timeout=30.0, **match):
        """Waits until a node matching role / name / text / contains is shown; answers it."""
        def shown():
            found = self.find_all(**match)
            return found[0] if found else None
        try:
            return self.session.wait(shown, timeout, "%s on the page %r" % (match, self.title))
        except waits.WaitTimeout as timeout_error:
            raise waits.WaitTimeout("%s (the page showed: %s; the end of the log: %s)" % (
                timeout_error.what, self.shown_text()[-1500:] or "nothing", self.session.log()[-1500:]),
                timeout) from None

    def shown_text(self):
        """What the page shows as text, one line per node that has some."""
        lines = []
        for node in self.nodes():
            line = node["text"] or node["name"]
            if line and line not in lines:
                lines.append(line)
        return "\n".join(lines)

    def wait_until(self, condition, what, timeout=30.0):
        """Waits until condition(nodes) holds for the page's nodes; answers those nodes."""
        def holds():
            nodes = self.nodes()
            return nodes if nodes and condition(nodes) else None
        return self.session.wait(holds, timeout, what)

    def window(self):
        """The X window of the page, waited for."""
        def found():
            out = waits.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.session.app.pid),
                             "--name", "."], what="xdotool to list the windows", env=self.session.env,
                            capture_output=True, text=True)
            for window in out.stdout.split():
                name = waits.run(["xdotool", "getwindowname", window], what="the name of window " + window,
                                 env=self.session.env, capture_output=True, text=True).stdout.rstrip("\n")
                if name == self.title:
                    return window
            return None
        return self.session.wait(found, 30, "the window " + self.title)

    def _xdotool(self, *args):
        waits.run(["xdotool", *args], env=self.session.env, check=True, capture_output=True)

    def window_size(self, window):
        out = waits.run(["xdotool", "getwindowgeometry", "--shell", window], what="the size of window " + window,
                        env=self.session.env, capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def scrolled_to(self, **match):
        """Turns the mouse wheel over the page until a node matching role / name / … lies
        wholly inside the window; answers the node where it now is."""
        window = self.window()
        width, height = self.window_size(window)

        def inside():
            found = self.find_all(**match)
            if not found:
                return None
            node = found[0]
            if node["y"] >= 0 and node["y"] + node["height"] <= height:
                return node
            self._xdotool("windowraise", window)
            self._xdotool("mousemove", "--window", window, str(width // 2), str(height // 2),
                          "click", "5" if node["y"] > 0 else "4")
            return None
        return self.session.wait(inside, 30, "%s scrolled into the window" % match)

    def click(self, node):
        """Raises the window and clicks the middle of the node."""
        window = self.window()
        x, y = node["x"] + node["width"] // 2, node["y"] + node["height"] // 2
        self._xdotool("windowraise", window)
        self._xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def type(self, text):
        """Types into what has the keyboard focus (click a field first)."""
        self._xdotool("windowfocus", "--sync", self.window())
        self._xdotool("type", "--delay", "30", text)

    def screenshot(self, path):
        waits.run(["import", "-window", self.window(), path], 60, "a screenshot of " + self.title,
                  env=self.session.env, check=True, capture_output=True)
        return path
