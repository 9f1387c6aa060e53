"""Plays the tray host for the program and reads the watcher's list of items.
  tray_driver.py background <ostrel>: `--background` registers the item while the window stays
      iconic; the menu's Open maps the window, Quit ends the program with status 0.
  tray_driver.py none <ostrel>: a plain start with the background option off registers no item,
      not even after a later start has brought the window back."""
import os
import subprocess
import sys
import time

import dbus

WATCHER = "org.kde.StatusNotifierWatcher"
HOST = "org.kde.StatusNotifierHost-tray-test"
TITLE = "^velkMail( |$)"
LOG = os.path.join(os.environ["OSTREL_LOG_DIR"], "ostrel.log")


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


def windows(*options):
    found = subprocess.run(["xdotool", "search", *options, "--name", TITLE],
                           capture_output=True, text=True)
    return found.stdout.split() if found.returncode == 0 else []


def window_visible():
    return windows("--onlyvisible") != []


def active_window():
    found = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
    return found.stdout.strip() if found.returncode == 0 else ""


def logged(text):
    try:
        with open(LOG, encoding="utf-8") as log:
            return text in log.read()
    except FileNotFoundError:
        return False


def ended(program, what):
    try:
        status = program.wait(timeout=60)
    except subprocess.TimeoutExpired:
        sys.exit(f"tray_driver: the program did not end after {what}")
    if status != 0:
        sys.exit(f"tray_driver: {what} ended the program with status {status}")


bus = dbus.SessionBus()
bus.request_name(HOST)
watcher = until("no watcher", lambda: bus.get_object(WATCHER, "/StatusNotifierWatcher"))
until("the watcher takes no host",
      lambda: watcher.RegisterStatusNotifierHost(HOST, dbus_interface=WATCHER) is None)
props = dbus.Interface(watcher, "org.freedesktop.DBus.Properties")


def items():
    return [str(item) for item in props.Get(WATCHER, "RegisteredStatusNotifierItems")]


def background(ostrel):
    program = subprocess.Popen([ostrel, "--background"])
    try:
        entry = until("the item was not registered", items)[0]
        service, _, path = entry.partition("/")
        item = bus.get_object(service, "/" + path if path else "/StatusNotifierItem")
        item_props = dbus.Interface(item, "org.freedesktop.DBus.Properties")
        if str(item_props.Get("org.kde.StatusNotifierItem", "Id")) != "velkMail":
            sys.exit("tray_driver: the item's Id is not velkMail")
        # The window exists, iconic: not a window the hidden start left out.
        until("the hidden start opened no window", lambda: windows() != [])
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
        ended(program, "Quit")
    finally:
        if program.poll() is None:
            program.kill()


def none(ostrel):
    program = subprocess.Popen([ostrel])
    try:
        until("the window's first frame was not logged", lambda: logged("Erstes Bild nach"))
        window = until("no window", lambda: windows("--onlyvisible"))[0]
        if items():
            sys.exit(f"tray_driver: a plain start registered {items()}")
        # A later event of the same program: a second start hands over Show, which brings the
        # minimised window back and makes it active.
        subprocess.run(["xdotool", "windowminimize", "--sync", window], check=True)
        until("the window did not minimise", lambda: not window_visible())
        later = subprocess.run([ostrel], timeout=60, capture_output=True, text=True)
        if later.returncode != 0:
            sys.exit(f"tray_driver: the later start ended with {later.returncode}: {later.stderr}")
        until("the later start did not make the window active",
              lambda: window_visible() and active_window() == window)
        if items():
            sys.exit(f"tray_driver: after the hand-over the watcher lists {items()}")

        # Closed through the window manager: alt-F4, pressed again should a key go astray.
        for _ in range(3):
            subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], check=True)
            try:
                program.wait(timeout=10)
                break
            except subprocess.TimeoutExpired:
                pass
        ended(program, "closing the window")
    finally:
        if program.poll() is None:
            program.kill()


cases = {"background": background, "none": none}
if len(sys.argv) != 3 or sys.argv[1] not in cases:
    sys.exit("usage: tray_driver.py background|none <ostrel>")
cases[sys.argv[1]](sys.argv[2])
