#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/core/console.h"
#include "desktop/enforcer/browser_gate.h"
#include "desktop/enforcer/snapshot.h"
#include "platform/window_system.h"

// Judging windows by the program that owns them and by their title, and minimising them.
namespace vantoro::desktop::enforcer {

// The executable's file name of a process, in the case the system reports it.
using ProcessNamer = std::function<std::optional<std::string>(platform::ProcessId)>;

// The file name of the running process PID's executable; nothing for 0 or a process that cannot be read. The
// whole image path is read, however long (a deep folder must not hide a program from the rules).
std::optional<std::string> process_image_name(platform::ProcessId pid);

inline constexpr std::string_view kFrameHost = "applicationframehost.exe";

// What the enforcer needs of the desktop.
struct Desktop {
  platform::WindowSystem& windows;
  ProcessNamer process_name = process_image_name;
};

// Whether NAME is the Store apps' frame host, in any ASCII letter case.
bool is_frame_host(std::string_view name);

// The executable of WINDOW's process; a Store app's frame is resolved to the app inside it (the first child
// window of another process), and keeps the frame host's name when there is none.
std::optional<std::string> window_process_name(Desktop& desktop, platform::WindowHandle window);

// The frame host's first child window of another process (not 0).
platform::ProcessId find_foreign_child(Desktop& desktop, platform::WindowHandle frame,
                                       platform::ProcessId host);

// A title that contains one of the browsers' private-browsing words, in any letter case.
bool is_private_window_title(std::string_view title);

// Minimises WINDOW's top-level window, both by force and by the window's own command.
void minimise_window(platform::WindowSystem& windows, platform::WindowHandle window);

// Walks every top-level window once: minimises blocked programs, browsers gated for a missing extension and
// (while website blocking is on) private browser windows, with a line each. Skips what is invisible,
// minimised, owned, untitled or cloaked. Answers the lower-cased names minimised for a missing extension.
std::vector<std::string> sweep_windows(Desktop& desktop, const EnforcerSnapshot& snapshot,
                                       const BrowserGate& gate, Console& console);

}  // namespace vantoro::desktop::enforcer
