"""A page process that dies takes no window with it: the account window's web client and the
settings page load again by themselves, each with a log line that says so, and the settings
window, which cannot be resized, keeps its size then and after a restart."""
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402

SETTINGS = "Orlenta Archive — Settings"
DESIGNED_SIZE = (440, 680)


def web_processes(root):
    """The page processes that the process `root` started, directly or through the sandbox."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:  # ended meanwhile
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]  # the name may hold spaces
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append((int(entry), name))
    found, todo = [], [root]
    while todo:
        for pid, name in children.get(todo.pop(), []):
            todo.append(pid)
            if name.startswith("WebKitWebProces"):
                found.append(pid)
    return found


class PageProcessCrash(unittest.TestCase):
    def test_windows_load_their_pages_again_after_their_page_processes_die(self):
        from standin.page import Page
        from standin.session import Session
        with Session(start=False, accessibility=True, args=["--settings"]) as s:
            s.start_app()
            s.wait_for_page()
            settings = Page(s, SETTINGS)
            settings.wait_for(role="heading", name="App updates")

            for pid in s.wait(lambda: web_processes(s.app.pid), 30, "the page processes"):
                os.kill(pid, signal.SIGKILL)
            s.wait(lambda: "webview: the page process of settings crashed; the page is loaded again" in s.log(),
                   30, "the settings page's crash in the log")
            s.wait_for_page(after=1)  # the web client started again
            settings.wait_for(role="heading", name="App updates")
            answer = s.standin.run("invoke", cmd="dlog", args={"msg": "answering again"})
            self.assertEqual(answer, {"ok": True, "value": {"ok": True, "value": None}})

    def test_a_window_of_fixed_size_keeps_its_size_through_a_crash_and_a_restart(self):
        from standin.page import Page
        from standin.session import Session
        with Session(start=False, accessibility=True, args=["--settings"]) as s:
            s.start_app()
            s.wait_for_page()
            settings = Page(s, SETTINGS)
            settings.wait_for(role="heading", name="App updates")
            self.assertEqual(settings.window_size(settings.window()), DESIGNED_SIZE)

            for pid in s.wait(lambda: web_processes(s.app.pid), 30, "the page processes"):
                os.kill(pid, signal.SIGKILL)
            s.wait(lambda: "webview: the page process of settings crashed; the page is loaded again" in s.log(),
                   30, "the settings page's crash in the log")
            # The page is back, so whatever its process's end did to the window has happened.
            settings.wait_for(role="heading", name="App updates")
            self.assertEqual(settings.window_size(settings.window()), DESIGNED_SIZE)

            s.restart_app()
            settings.wait_for(role="heading", name="App updates")
            self.assertEqual(settings.window_size(settings.window()), DESIGNED_SIZE)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
