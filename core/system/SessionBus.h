#pragma once

// Whether the environment names a session bus: DBUS_SESSION_BUS_ADDRESS is set, or
// $XDG_RUNTIME_DIR/bus exists. Only then may the program connect. Asked for a session bus without
// either, libdbus starts one of its own on the X display (dbus-x11), which stays behind after the
// program ends; Qt's tray check opens the session bus too, so it waits for the same answer.
bool sessionBusAnnounced();
