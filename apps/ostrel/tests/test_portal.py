"""The desktop portal's appearance setting for window tests, on the session bus:
    test_portal.py <colour scheme> <log file>
Answers Read of org.freedesktop.appearance color-scheme with the scheme (a variant in a variant,
as the portal does) and writes "read <scheme>" to the log for each answer. Every line on standard
input is a new scheme, announced with SettingChanged. Prints "ready" once the name is taken."""
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
NAMESPACE = "org.freedesktop.appearance"
KEY = "color-scheme"


class Settings(dbus.service.Object):
    def __init__(self, bus, scheme, log):
        super().__init__(bus, PATH)
        self.scheme = scheme
        self.log = log

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if namespace != NAMESPACE or key != KEY:
            raise dbus.exceptions.DBusException(
                "no such setting", name="org.freedesktop.portal.Error.NotFound")
        with open(self.log, "a") as log:
            log.write(f"read {self.scheme}\n")
        return dbus.UInt32(self.scheme, variant_level=2)

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    settings = Settings(bus, int(sys.argv[1]), sys.argv[2])
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    pending = b""

    def lines_in(fd, condition):
        nonlocal pending
        data = os.read(fd, 4096)
        if not data:
            loop.quit()
            return False
        pending += data
        *lines, pending = pending.split(b"\n")
        for line in lines:
            settings.scheme = int(line)
            settings.SettingChanged(NAMESPACE, KEY, dbus.UInt32(settings.scheme, variant_level=1))
        return True

    GLib.io_add_watch(0, GLib.IO_IN | GLib.IO_HUP, lines_in)
    print("ready", flush=True)
    loop.run()
    del name


if __name__ == "__main__":
    main()
