#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

// The windows of the logon session's desktop as the window manager shows them (EnumWindows,
// GetForegroundWindow, GetWindowThreadProcessId, GetWindowTextW, IsWindowVisible, IsIconic, GetWindow
// GW_OWNER, GetAncestor GA_ROOT, EnumChildWindows, DwmGetWindowAttribute DWMWA_CLOAKED, ShowWindow
// SW_FORCEMINIMIZE and WM_SYSCOMMAND SC_MINIMIZE).
//
// On this machine either the stand-in model of the desktop (platform/linux/window_model.h) or the real
// windows of an X11 desktop with an EWMH window manager. A window that has gone reads as absent, invisible
// or without a process; requests on it do nothing. Calls come from one thread at a time.
namespace vantoro::platform {

// A window handle; 0 is no window.
using WindowHandle = std::uint64_t;

// How a wait for another foreground window ended.
enum class ForegroundWait { changed, quiet, cannot_tell };

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // The top-level windows, in the system's enumeration order.
  virtual std::vector<WindowHandle> top_level_windows() = 0;
  // The window the user works with, if any.
  virtual std::optional<WindowHandle> foreground_window() = 0;
  // The process that owns WINDOW; 0 when none can be told.
  virtual ProcessId window_process(WindowHandle window) = 0;
  // The title; nothing when it is empty or cannot be read.
  virtual std::optional<std::string> window_title(WindowHandle window) = 0;
  // Shown (also when minimised).
  virtual bool is_visible(WindowHandle window) = 0;
  // Minimised.
  virtual bool is_iconic(WindowHandle window) = 0;
  // The window that owns WINDOW (a dialog's parent window), if any.
  virtual std::optional<WindowHandle> owner(WindowHandle window) = 0;
  // The top-level window WINDOW belongs to; nothing when the system cannot tell.
  virtual std::optional<WindowHandle> root(WindowHandle window) = 0;
  // Every window below WINDOW, in the system's order.
  virtual std::vector<WindowHandle> children(WindowHandle window) = 0;
  // Hidden by the compositor although visible (a suspended app's window); false when it cannot be told.
  virtual bool is_cloaked(WindowHandle window) = 0;
  // ShowWindow(SW_FORCEMINIMIZE): minimised even when its thread does not answer.
  virtual void force_minimise(WindowHandle window) = 0;
  // PostMessageW(WM_SYSCOMMAND, SC_MINIMIZE): the window's own minimise.
  virtual void post_minimise(WindowHandle window) = 0;
  // Waits up to LIMIT of real time for a foreground window other than SEEN (SetWinEventHook
  // EVENT_SYSTEM_FOREGROUND): changed at once when another is there already or as soon as one comes, quiet
  // when none came; cannot_tell at once where the system sends no such notice.
  virtual ForegroundWait wait_for_foreground_change(std::optional<WindowHandle> seen,
                                                    std::chrono::milliseconds limit) = 0;
};

// The desktop of this logon session: the model file when one is there (<root>/session/windows.json), else
// the X11 display named by DISPLAY, else the model (no file: no windows). Decided once per call.
std::unique_ptr<WindowSystem> open_window_system();

}  // namespace vantoro::platform
