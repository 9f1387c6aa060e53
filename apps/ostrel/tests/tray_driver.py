"""Plays the tray host for `ostrel --background`: registers as host, finds the program's item
through the watcher, clicks Open (the window must appear) and Quit (status 0)."""
import subprocess
import sys
import time

import dbus

WATCHER = "org.kde.StatusNotifierWatcher"
HOST = "org.kde.StatusNotifierHost-tray-test"


def until(what, fn, timeout=60.0):
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        try:
            value = fn()
            if value:
                return value
        except dbus.exceptions.DBusException as e:
            last = e
        time.sleep(0.1)
    sys.exit(f"tray_driver: {what} (last error: {last})")


def window_visible():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^velkMail( |$)"],
                           capture_output=True, text=True)
    return found.returncode == 0 and found.stdout.strip() != ""


bus = dbus.SessionBus()
bus.request_name(HOST)
watcher = until("no watcher", lambda: bus.get_object(WATCHER, "/StatusNotifierWatcher"))
until("the watcher takes no host",
      lambda: watcher.RegisterStatusNotifierHost(HOST, dbus_interface=WATCHER) is None)

program = subprocess.Popen([sys.argv[1], "--background"])
try:
    props = dbus.Interface(watcher, "org.freedesktop.DBus.Properties")
    items = until("the item was not registered",
                  lambda: props.Get(WATCHER, "RegisteredStatusNotifierItems"))
    entry = str(items[0])
    service, _, path = entry.partition("/")
    item = bus.get_object(service, "/" + path if path else "/StatusNotifierItem")
    item_props = dbus.Interface(item, "org.freedesktop.DBus.Properties")
    if str(item_props.Get("org.kde.StatusNotifierItem", "Id")) != "velkMail":
        sys.exit("tray_driver: the item's Id is not velkMail")
    if window_visible():
        sys.exit("tray_driver: a hidden start showed the window")
    menu = bus.get_object(service, str(item_props.Get("org.kde.StatusNotifierItem", "Menu")))
    dbusmenu = dbus.Interface(menu, "com.canonical.dbusmenu")
    _, layout = dbusmenu.GetLayout(0, -1, dbus.Array([], signature="s"))
    labels = [str(child[1].get("label", "")) for child in layout[2]]
    if labels[1] not in ("Neue E-Mail", "New email"):
        sys.exit(f"tray_driver: menu labels {labels}")

    dbusmenu.Event(1, "clicked", dbus.String("", variant_level=1), dbus.UInt32(0))
    until("Open did not map the window", window_visible)

    dbusmenu.Event(4, "clicked", dbus.String("", variant_level=1), dbus.UInt32(0))
    status = program.wait(timeout=60)
    if status != 0:
        sys.exit(f"tray_driver: Quit ended the program with status {status}")
finally:
    if program.poll() is None:
        program.kill()
