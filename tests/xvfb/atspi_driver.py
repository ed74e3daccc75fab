#!/usr/bin/python3
"""Drives the program's windows through the accessibility bus (AT-SPI), as
a screen reader or an automation tool would: waits for a window by its
caption, presses a control (its first action).
Used where no input device can be had, as in a headless Wayland compositor.

Usage: atspi_driver.py COMMAND ARGS...
  wait-window CAPTION [SECONDS]   a top-level window with that caption appears
  wait-gone CAPTION [SECONDS]     no such window remains
  press CAPTION ROLE NAME         in that window: the control's first action
  quit                            asks the running Tardix to quit, through the
                                  session bus (its window closes as by its close box)
  dump CAPTION                    the window's tree, one control a line
Exits 0 on success, 1 with a message on standard error otherwise."""
import sys
import time

import dbus

APPLICATION = "TARDIX!!!!!"
ACCESSIBLE = "org.a11y.atspi.Accessible"


def accessibility_bus():
    session = dbus.SessionBus()
    launcher = session.get_object("org.a11y.Bus", "/org/a11y/bus")
    return dbus.bus.BusConnection(launcher.GetAddress(dbus_interface="org.a11y.Bus"))


class Node:
    def __init__(self, bus, name, path):
        self.bus, self.name, self.path = bus, str(name), str(path)
        self.proxy = bus.get_object(self.name, self.path, introspect=False)

    def label(self):
        return str(self.proxy.Get(ACCESSIBLE, "Name", dbus_interface="org.freedesktop.DBus.Properties"))

    def role(self):
        return str(self.proxy.GetRoleName(dbus_interface=ACCESSIBLE))

    def showing(self):
        # AT-SPI's state set: bits 0 to 31 in the first word; SHOWING is 25.
        states = self.proxy.GetState(dbus_interface=ACCESSIBLE)
        return bool(int(states[0]) & (1 << 25))

    def children(self):
        return [Node(self.bus, n, p) for (n, p) in self.proxy.GetChildren(dbus_interface=ACCESSIBLE)]

    def descendants(self):
        for child in self.children():
            yield child
            yield from child.descendants()


def windows(bus):
    root = Node(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    found = []
    for application in root.children():
        try:
            if application.label() != APPLICATION:
                continue
            found.extend(application.children())
        except dbus.DBusException:
            continue  # an application that went away meanwhile
    return found


def window(bus, caption):
    """The shown top-level window with that caption (the program keeps its
    dialogs, hidden, between uses)."""
    for candidate in windows(bus):
        try:
            if candidate.label() == caption and candidate.showing():
                return candidate
        except dbus.DBusException:
            pass
    return None


def control(bus, caption, role, name=None):
    top = window(bus, caption)
    if top is None:
        sys.exit(f"no window captioned {caption!r}")
    for node in top.descendants():
        if node.role() == role and (name is None or node.label() == name):
            return node
    sys.exit(f"no {role} {name!r} in {caption!r}")


def wait(condition, seconds, message):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    sys.exit(message)


def main(argv):
    command, args = argv[1], argv[2:]
    bus = accessibility_bus()
    if command == "wait-window":
        seconds = float(args[1]) if len(args) > 1 else 20
        wait(lambda: window(bus, args[0]) is not None, seconds, f"no window captioned {args[0]!r}")
    elif command == "wait-gone":
        seconds = float(args[1]) if len(args) > 1 else 10
        wait(lambda: window(bus, args[0]) is None, seconds, f"the window {args[0]!r} is still there")
    elif command == "press":
        node = control(bus, args[0], args[1], args[2])
        if node.proxy.GetNActions(dbus_interface="org.a11y.atspi.Action") < 1:
            sys.exit(f"{args[1]} {args[2]!r} offers no action")
        # No waiting for the answer: an action that opens a modal dialog
        # answers only when the dialog closes. The caller checks the effect.
        node.proxy.DoAction(0, dbus_interface="org.a11y.atspi.Action", ignore_reply=True)
        bus.flush()
    elif command == "quit":
        # The desktop's "Quit" for the running program (org.freedesktop.Application).
        program = dbus.SessionBus().get_object("org.tardix.tardix", "/org/tardix/tardix", introspect=False)
        program.ActivateAction("quit", dbus.Array([], signature="v"), dbus.Dictionary({}, signature="sv"),
                               dbus_interface="org.freedesktop.Application", ignore_reply=True)
        dbus.SessionBus().flush()
    elif command == "dump":
        top = window(bus, args[0])
        if top is None:
            sys.exit(f"no window captioned {args[0]!r}")
        print("\n".join(f"{node.role()} {node.label()!r}" for node in top.descendants()))
    else:
        sys.exit(f"unknown command {command!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
