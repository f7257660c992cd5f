#pragma once

#include <memory>
#include <string>

#include "platform/window_system.h"
#include "shared/result.h"

// The real windows of an X11 desktop with an EWMH window manager (openbox, xfwm4, mutter, ...): the
// top-level windows from _NET_CLIENT_LIST, the foreground from _NET_ACTIVE_WINDOW (and its changes from the
// root's property events), the owning process from the server (X-Resource client ids: the process that
// connected) and only where it cannot tell from _NET_WM_PID, titles from _NET_WM_NAME or WM_NAME, visible and
// iconic from WM_STATE and _NET_WM_STATE, the owner from WM_TRANSIENT_FOR, minimising with XIconifyWindow.
// What X11 does not have reads as absent: no window is cloaked, and a client window has no child windows of
// other processes.
namespace vantoro::platform {

// Connects to DISPLAY_NAME (an X11 display such as ":1"); fails when the display does not answer.
Result<std::unique_ptr<WindowSystem>> open_x11_window_system(const std::string& display_name);

}  // namespace vantoro::platform
