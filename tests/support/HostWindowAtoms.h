#pragma once

namespace zarnak::test
{

// The window manager's atoms that a GTK host's toolkit interns when it starts (and that a window manager has). The
// framework only looks these up, so a test that plays the host on a bare X server (Xvfb without a window manager)
// interns them first, or the framework would set properties such as WM_PROTOCOLS with no atom.
inline constexpr const char* hostWindowAtoms[] = {
    "WM_PROTOCOLS",  "WM_TAKE_FOCUS",        "WM_DELETE_WINDOW",    "_NET_WM_PING",
    "WM_STATE",      "WM_CHANGE_STATE",      "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS",  "_MOTIF_WM_HINTS"
};

}  // namespace zarnak::test
