"""A throwaway default application for some MIME types or URL schemes: a program that records,
one per line, every address or path it is given."""
import os


def install_recording_handler(home, name, mime_types, record):
    """Makes the recorder the default for `mime_types` in the throwaway `home`; it appends what
    it is given to `record`."""
    program = os.path.join(home, name + ".sh")
    with open(program, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % record)
    os.chmod(program, 0o755)
    entry = "throwaway-%s.desktop" % name
    apps = os.path.join(home, ".local", "share", "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, entry), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Throwaway %s\nExec=%s %%u\nMimeType=%s\n"
                % (name, program, "".join(t + ";" for t in mime_types)))
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    with open(os.path.join(home, ".config", "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "".join("%s=%s\n" % (t, entry) for t in mime_types))


def recorded(record):
    """What the recorder was given so far."""
    try:
        with open(record) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []
