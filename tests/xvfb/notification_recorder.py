#!/usr/bin/python3
"""A notification service of the scenario's own (org.freedesktop.Notifications
on the session bus), for sessions where no real one can show anything, such
as a headless Wayland compositor: each Notify's body is appended to LOG, one
line each, and answered with a new id.
Usage: notification_recorder.py LOG"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


class Recorder(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.last_id = 0

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        self.last_id += 1
        with open(sys.argv[1], "a", encoding="utf-8") as out:
            out.write(str(body) + "\n")
        return dbus.UInt32(self.last_id)

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return dbus.Array(["body"], signature="s")

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return "notification_recorder", "tardix tests", "1", "1.2"


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    Recorder(bus)
    name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
