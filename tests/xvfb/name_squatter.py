#!/usr/bin/python3
"""Another program of the same user that owns org.tardix.tardix (or NAME)
on the session bus, in one of three ways: MODE "no-object" serves nothing
(calls are answered UnknownMethod), "silent" never reads its messages,
"answers" answers Activate as a Tardix would. Touches READY once the name
is its own.
Usage: name_squatter.py MODE READY [NAME]"""
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.tardix.tardix"


class FalseApplication(dbus.service.Object):
    @dbus.service.method("org.freedesktop.Application", in_signature="a{sv}", out_signature="")
    def Activate(self, platform_data):
        pass


def main():
    mode, ready = sys.argv[1], sys.argv[2]
    name = sys.argv[3] if len(sys.argv) > 3 else NAME
    if mode == "silent":
        # No main loop: nothing the bus sends is ever read or answered.
        bus = dbus.SessionBus()
    else:
        DBusGMainLoop(set_as_default=True)
        bus = dbus.SessionBus()
    reply = bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit("the name is taken")
    if mode == "answers":
        FalseApplication(bus, "/org/tardix/tardix")
    open(ready, "w").close()
    if mode == "silent":
        while True:
            time.sleep(3600)
    GLib.MainLoop().run()


main()
