#!/usr/bin/python3
"""A tray of the scenario's own for sessions without a panel, such as a
headless Wayland compositor: the StatusNotifierWatcher (org.kde.StatusNotifierWatcher
on the session bus) with a host registered, so that Qt shows tray icons
there, each as a StatusNotifierItem with its menu on D-Bus (dbusmenu).

Usage:
  status_notifier_watcher.py serve ITEMS   the watcher; each item registered
                                           is appended to ITEMS as
                                           "SERVICE PATH", one a line
  status_notifier_watcher.py menu SERVICE PATH
                                           prints the item's menu, one entry's
                                           label a line (separators left out)"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
PROPERTIES = "org.freedesktop.DBus.Properties"

# Written out, as dbus-python's own introspection leaves properties out and
# Qt reads IsStatusNotifierHostRegistered through the introspected interface.
INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus, items_file):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items_file = items_file
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names its bus name, or its object path on the caller's
        # connection.
        name, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        self.items.append(f"{name}{path}")
        with open(self.items_file, "a", encoding="utf-8") as out:
            out.write(f"{name} {path}\n")
        self.StatusNotifierItemRegistered(f"{name}{path}")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    def properties(self):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True), "ProtocolVersion": dbus.Int32(0)}

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[str(name)]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.properties(), signature="sv")

    @dbus.service.method("org.freedesktop.DBus.Introspectable", in_signature="", out_signature="s")
    def Introspect(self):
        return INTROSPECTION


def labels(node):
    _, properties, children = node
    label = properties.get("label")
    if label is not None and properties.get("type") != "separator":
        yield str(label)
    for child in children:
        yield from labels(child)


def main(argv):
    if argv[1] == "serve":
        DBusGMainLoop(set_as_default=True)
        bus = dbus.SessionBus()
        Watcher(bus, argv[2])
        name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
        GLib.MainLoop().run()
        del name
    elif argv[1] == "menu":
        bus = dbus.SessionBus()
        item = bus.get_object(argv[2], argv[3], introspect=False)
        menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=PROPERTIES)
        menu = bus.get_object(argv[2], menu_path, introspect=False)
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface="com.canonical.dbusmenu")
        print("\n".join(labels(layout)))
    else:
        sys.exit(f"unknown command {argv[1]!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
