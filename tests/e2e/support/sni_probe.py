#!/usr/bin/env python3
"""Reads and drives the tray items registered with the (fake) StatusNotifierWatcher.

Command line (the item defaults to the first registered one; --item "<bus name><path>"
picks another):
    python3 sni_probe.py items            # one registered item per line
    python3 sni_probe.py props            # JSON: Id, Title, Status, IconName, IconThemePath,
                                          #   XAyatanaLabel, ToolTip (its text) and Menu
    python3 sni_probe.py menu             # JSON list of the menu's labels ("-" = separator)
    python3 sni_probe.py entries          # JSON list of [dbusmenu id, label]
    python3 sni_probe.py click "Settings" # sends the dbusmenu "clicked" event to that item
    python3 sni_probe.py event 17         # sends "clicked" to the item of that id, as a host
                                          #   does with an id it read earlier
    python3 sni_probe.py activate         # the host's left click: Activate(0, 0)
Exit status 0 on success, 1 with the reason on stderr otherwise. The same functions can
be imported by Python tests.
"""
import argparse
import json
import os
import sys

try:
    import gi
except ImportError:
    if __name__ == "__main__" and os.path.exists("/usr/bin/python3") and sys.executable != "/usr/bin/python3":
        # A Python without the GObject bindings (a version manager's, say): use the system's.
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
TIMEOUT_MS = 5000


def _bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def _call(name, path, interface, method, params, reply_type=None):
    return _bus().call_sync(name, path, interface, method, params,
                            GLib.VariantType(reply_type) if reply_type else None,
                            Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)


def registered_items():
    reply = _call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                  "org.freedesktop.DBus.Properties", "Get",
                  GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")),
                  "(v)")
    return list(reply.unpack()[0])


def split_item(item):
    name, _, path = item.partition("/")
    return name, "/" + path


def item_properties(item):
    name, path = split_item(item)
    reply = _call(name, path, "org.freedesktop.DBus.Properties", "GetAll",
                  GLib.Variant("(s)", (ITEM_INTERFACE,)), "(a{sv})")
    props = reply.unpack()[0]
    tooltip = props.get("ToolTip")
    out = {key: props.get(key) for key in
           ("Id", "Title", "Status", "IconName", "IconThemePath", "XAyatanaLabel", "Menu")}
    out["ToolTip"] = tooltip[2] if tooltip else None
    return out


def _strip_mnemonic(label):
    out, i = [], 0
    while i < len(label):
        if label[i] == "_":
            i += 1
            if i < len(label):
                out.append(label[i])
        else:
            out.append(label[i])
        i += 1
    return "".join(out)


def menu_entries(item):
    """[(dbusmenu id, label or "-" for a separator)] of the item's top-level menu."""
    name, _ = split_item(item)
    menu_path = item_properties(item)["Menu"]
    reply = _call(name, menu_path, MENU_INTERFACE, "GetLayout",
                  GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    _, (_, _, children) = reply.unpack()
    entries = []
    for child in children:
        child_id, props, _ = child
        if props.get("type") == "separator":
            entries.append((child_id, "-"))
        else:
            entries.append((child_id, _strip_mnemonic(props.get("label", ""))))
    return entries


def send_click(item, child_id):
    name, _ = split_item(item)
    _call(name, item_properties(item)["Menu"], MENU_INTERFACE, "Event",
          GLib.Variant("(isvu)", (child_id, "clicked", GLib.Variant("i", 0), 0)))


def _stale_id(error):
    # The menu was built anew between reading its layout and the click: its items have new
    # ids, and the old one names nothing.
    return "does not refer to a menu item" in error.message


def click_menu_item(item, label, tries=5):
    """Clicks the item by its label; when the menu was rebuilt between reading its layout
    and the click, reads the layout again, as a host does on LayoutUpdated."""
    for attempt in range(tries):
        child_id = next((i for i, text in menu_entries(item) if text == label), None)
        if child_id is None:
            raise LookupError("no menu item labelled %r" % label)
        try:
            return send_click(item, child_id)
        except GLib.Error as error:
            if not _stale_id(error) or attempt == tries - 1:
                raise


def activate(item):
    name, path = split_item(item)
    _call(name, path, ITEM_INTERFACE, "Activate", GLib.Variant("(ii)", (0, 0)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--item")
    parser.add_argument("command", choices=["items", "props", "menu", "entries", "click", "event", "activate"])
    parser.add_argument("label", nargs="?", help="the item's label (click) or id (event)")
    args = parser.parse_args()
    try:
        items = registered_items()
        if args.command == "items":
            print("\n".join(items))
            return 0
        item = args.item or (items[0] if items else None)
        if not item:
            raise LookupError("no item is registered")
        if args.command == "props":
            print(json.dumps(item_properties(item)))
        elif args.command == "menu":
            print(json.dumps([text for _, text in menu_entries(item)]))
        elif args.command == "entries":
            print(json.dumps(menu_entries(item)))
        elif args.command == "click":
            click_menu_item(item, args.label or "")
        elif args.command == "event":
            send_click(item, int(args.label or ""))
        else:
            activate(item)
        return 0
    except (GLib.Error, LookupError, ValueError) as error:
        print(str(error), file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
