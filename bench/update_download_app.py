"""The real application downloading and verifying a 100 MiB signed package from the stand-in
update host (loopback, through the stand-in proxy), against curl fetching the same bytes
through the same proxy in the same run; and the application's resident memory before the
download and its peak during it. As root (private namespaces), from the repository:

    ORLENTA_EXE=build/stage/bin/orlenta-archive ORLENTA_STAGE=build/stage \\
      PYTHONPATH=tests/e2e python3 bench/update_download_app.py [runs]
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from standin import namespace  # noqa: E402

SETTINGS = "Orlenta Archive — Settings"
SIZE = 100 * 1024 * 1024


def memory_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field):
                return int(line.split()[1])
    return 0


def one_run():
    from standin.page import Page
    from standin.session import Session
    from update_host.host import UpdateHost, install_tree, test_builds
    with Session(start=False, accessibility=True) as s:
        this_release, _ = test_builds()
        s.exe = install_tree(os.environ["ORLENTA_STAGE"], this_release, os.path.join(s.folder, "install"))
        host = UpdateHost(s)
        s.start_app()
        s.wait_for_page()
        package = os.urandom(SIZE)
        host.publish("0.2.0", package)
        s.tray_click("Settings")
        settings = Page(s, SETTINGS)
        settings.wait_for(contains="Installed version 0.1.1")
        settings.click(settings.wait_for(role="push button", name="Check for updates"))
        button = settings.wait_for(role="push button", name="Download update")

        url = "https://updates.orlenta-archive.org/packages/orlenta-archive-0.2.0.tar.gz"
        start = time.monotonic()
        subprocess.run(["curl", "-s", "--fail", "-o", "/dev/null", url], env=s.env, check=True)
        floor = time.monotonic() - start

        pid = s.app.pid
        rss_before = memory_kib(pid, "VmRSS:")
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")  # the peak starts again from here
        settings.click(button)
        start = time.monotonic()
        settings.wait_for(contains="Version 0.2.0 is ready to install.", timeout=120)
        # An upper bound: it includes the time to notice the page's text through the
        # accessibility bus (one read of the tree takes a few tenths of a second).
        ours = time.monotonic() - start
        peak = memory_kib(pid, "VmHWM:")
        return ours, floor, rss_before / 1024, peak / 1024


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    results = [one_run() for _ in range(runs)]
    def line(name, values, unit):
        print("  %-44s %s" % (name, " / ".join("%.2f" % v for v in (min(values), statistics.median(values), max(values)))) + " " + unit)
    print("100 MiB package, %d runs (min / median / max)" % runs)
    line("app: click to \"ready\" (download + verify)", [r[0] for r in results], "s")
    line("curl through the same proxy", [r[1] for r in results], "s")
    print("  ratio of medians: %.2f" % (statistics.median(r[0] for r in results) / statistics.median(r[1] for r in results)))
    line("app resident memory before the download", [r[2] for r in results], "MiB")
    line("app peak resident memory during it", [r[3] for r in results], "MiB")


if __name__ == "__main__":
    namespace.isolate()
    main()
