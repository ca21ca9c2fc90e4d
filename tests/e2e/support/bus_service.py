"""The run loop of a stand-in service on the session bus, for the stand-ins run as scripts:
serves one object, prints "ready" once it owns its name, and runs until it loses the name
(the bus went away). Needs the GObject bindings: run the script with session_bus.GI_PYTHON."""


def serve(name, path, interface_xml, call):
    """Serves the first interface of interface_xml at path under name; call(connection,
    sender, path, interface, method, parameters, invocation) takes each method call.
    Answers 1: a service that lost its name has failed."""
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.register_object(path, Gio.DBusNodeInfo.new_for_xml(interface_xml).interfaces[0], call, None, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: print("ready", flush=True), lambda *_: loop.quit())
    loop.run()
    return 1


def serve_silently(name, path, interface_xml):
    """Serves like serve(), but takes every call and never answers it, as a hung service
    does: prints one line per call with the method's name."""
    unanswered = []  # held, so no reply (not even an error) is ever sent

    def call(connection, sender, path, interface, method, parameters, invocation):
        unanswered.append(invocation)
        print(method, flush=True)

    return serve(name, path, interface_xml, call)
