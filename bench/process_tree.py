"""The processes a benchmarked program started, and their figures, read from /proc."""
import os


def descendants(pid):
    """Every process below pid (children, their children, …), as found in /proc right now."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def status(pid, key):
    """A line of /proc/<pid>/status: memory ("Vm…") in bytes, other figures (Threads) as
    they are; 0 once the process is gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(key + ":"):
                    value = int(line.split()[1])
                    return value * 1024 if key.startswith("Vm") else value
    except OSError:
        pass
    return 0
