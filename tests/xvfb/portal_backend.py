#!/usr/bin/python3
"""A desktop portal backend of the scenario's own, serving the GlobalShortcuts
backend interface (org.freedesktop.impl.portal.GlobalShortcuts) to the real
xdg-desktop-portal frontend on a private session bus, as a desktop's backend
would, without a desktop or a dialog: what a client asks to bind is bound,
each shortcut's trigger described as its preferred trigger.

Every call it gets is appended to LOG, one line each:
  CreateSession APP_ID
  BindShortcuts ID=PREFERRED_TRIGGER ...     (in the order asked)
  ListShortcuts
  Close
and what it is told to send, as "sent Activated ID" and so on.

The scenario steers it through org.tardix.test.PortalBackend on
/org/tardix/test (gdbus call ...):
  Activate(s id), Deactivate(s id)   the key of that shortcut goes down / up
  ChangeTrigger(s id, s description) ShortcutsChanged, as after the user
                                     changed it in the desktop's dialog
  Refuse(b)                          BindShortcuts ends with response 2 from now
  Stall(b)                           BindShortcuts never answers from now, as a
                                     dialog nobody closes
Usage: portal_backend.py BUS_NAME LOG"""
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"
SESSION = "org.freedesktop.impl.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL = "org.tardix.test.PortalBackend"
VERSION = 1


def log(line):
    with open(sys.argv[2], "a", encoding="utf-8") as out:
        out.write(line + "\n")


class Session(dbus.service.Object):
    """The backend's side of one shortcuts session."""

    def __init__(self, bus, path, owner):
        super().__init__(bus, path)
        self.path, self.owner = path, owner
        self.shortcuts = []  # [(id, description, trigger)]

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        log("Close")
        self.owner.sessions.pop(self.path, None)
        self.remove_from_connection()

    @dbus.service.signal(SESSION, signature="")
    def Closed(self):
        pass


class Backend(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.sessions = {}
        self.refuse = False
        self.stall = False
        self.stalled = []  # the answers never given, kept so that none is sent

    # The backend interface, called by the frontend.
    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        log(f"CreateSession {app_id}")
        self.sessions[str(session_handle)] = Session(self.bus, str(session_handle), self)
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(IMPL, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}",
                         async_callbacks=("answer", "error"))
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options, answer, error):
        asked = [(str(i), str(p.get("description", "")), str(p.get("preferred_trigger", ""))) for i, p in shortcuts]
        log("BindShortcuts " + " ".join(f"{i}={trigger}" for i, _, trigger in asked))
        session = self.sessions.get(str(session_handle))
        if self.stall:
            self.stalled.append(answer)
        elif self.refuse or session is None:
            answer(dbus.UInt32(2), dbus.Dictionary({}, signature="sv"))
        else:
            session.shortcuts = [(i, d, trigger.replace("+", " + ")) for i, d, trigger in asked]
            answer(dbus.UInt32(0), dbus.Dictionary({"shortcuts": self.listed(session)}, signature="sv"))

    @dbus.service.method(IMPL, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        log("ListShortcuts")
        session = self.sessions.get(str(session_handle))
        if session is None:
            return dbus.UInt32(2), dbus.Dictionary({}, signature="sv")
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": self.listed(session)}, signature="sv")

    @staticmethod
    def listed(session, only=None):
        return dbus.Array([dbus.Struct((i, dbus.Dictionary({"description": d, "trigger_description": t},
                                                             signature="sv")))
                           for i, d, t in session.shortcuts if only is None or i == only], signature="(sa{sv})")

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session_handle, shortcuts):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == IMPL and name == "version":
            return dbus.UInt32(VERSION)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface == IMPL:
            return dbus.Dictionary({"version": dbus.UInt32(VERSION)}, signature="sv")
        return dbus.Dictionary({}, signature="sv")

    # The scenario's controls.
    def each_session(self, shortcut_id):
        for path, session in list(self.sessions.items()):
            if any(i == shortcut_id for i, _, _ in session.shortcuts):
                yield path, session

    def key(self, signal, shortcut_id):
        stamp = dbus.UInt64(int(time.monotonic() * 1000))
        for path, _ in self.each_session(shortcut_id):
            signal(dbus.ObjectPath(path), shortcut_id, stamp, dbus.Dictionary({}, signature="sv"))
        log(f"sent {signal.__name__} {shortcut_id}")


class Control(dbus.service.Object):
    def __init__(self, bus, backend):
        super().__init__(bus, "/org/tardix/test")
        self.backend = backend

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def Activate(self, shortcut_id):
        self.backend.key(self.backend.Activated, str(shortcut_id))

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def Deactivate(self, shortcut_id):
        self.backend.key(self.backend.Deactivated, str(shortcut_id))

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="")
    def ChangeTrigger(self, shortcut_id, description):
        for path, session in self.backend.each_session(str(shortcut_id)):
            session.shortcuts = [(i, d, str(description) if i == shortcut_id else t) for i, d, t in session.shortcuts]
            self.backend.ShortcutsChanged(dbus.ObjectPath(path), Backend.listed(session, str(shortcut_id)))
        log(f"sent ShortcutsChanged {shortcut_id}={description}")

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def Refuse(self, refuse):
        self.backend.refuse = bool(refuse)

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def Stall(self, stall):
        self.backend.stall = bool(stall)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    backend = Backend(bus)
    Control(bus, backend)
    # The name last, once every object is there to answer.
    name = dbus.service.BusName(sys.argv[1], bus, do_not_queue=True)
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
