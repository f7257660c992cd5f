/*
 * Names the program behind a window and decides which windows the enforcer minimises. A name is
 * the last backslash-separated part of the process image path. A Store frame-host window is
 * resolved to the first child window that another process owns. sweep_windows filters the
 * top-level windows, then tries the block policy, then the browser gate, then private titles, and
 * minimises through the root window.
 */
#include "desktop/enforcer/window_inspection.h"

#include <array>

#include "shared/rules/block_policy.h"
#include "shared/text/unicode.h"

namespace vantoro::desktop::enforcer {

namespace {

// In the order they are tried, against the lower-cased title.
constexpr std::array<std::string_view, 8> kPrivateKeywords = {
    "incognito", "inkognito",        "inprivate",      "incógnito",
    "privée",    "private browsing", "privater modus", "navigazione anonima"};

// Folds only A to Z, so non-ASCII bytes pass through unchanged, which is enough to compare against
// kFrameHost.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> process_image_name(platform::ProcessId pid) {
  if (pid == 0) return std::nullopt;
  auto process = platform::Process::open(pid);
  if (!process) return std::nullopt;
  auto path = process->image_path();
  if (!path) return std::nullopt;
  const auto slash = path->rfind('\\');
  // For C:\Windows\notepad.exe this gives notepad.exe; a path with no backslash is returned whole.
  return slash == std::string::npos ? *path : path->substr(slash + 1);
}

bool is_frame_host(std::string_view name) {
  // kFrameHost is lower-case, so comparing each folded letter matches any case; a length mismatch,
  // such as a trailing space, fails at once.
  if (name.size() != kFrameHost.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (ascii_lower(name[i]) != kFrameHost[i]) return false;
  }
  return true;
}

platform::ProcessId find_foreign_child(Desktop& desktop, platform::WindowHandle frame,
                                       platform::ProcessId host) {
  for (platform::WindowHandle child : desktop.windows.children(frame)) {
    const platform::ProcessId pid = desktop.windows.window_process(child);
    // Windows of the host's own process and windows with no process (0) are passed over; a result
    // of 0 means none was found.
    if (pid != 0 && pid != host) return pid;
  }
  return 0;
}

std::optional<std::string> window_process_name(Desktop& desktop, platform::WindowHandle window) {
  const platform::ProcessId pid = desktop.windows.window_process(window);
  auto name = desktop.process_name(pid);
  if (!name || !is_frame_host(*name)) return name;
  if (const platform::ProcessId child = find_foreign_child(desktop, window, pid); child != 0) {
    // If the inner process cannot be named, the frame host's own name is kept.
    if (auto inner = desktop.process_name(child)) return inner;
  }
  return name;
}

bool is_private_window_title(std::string_view title) {
  const std::string lower = text::to_lower(title);
  // This is a plain substring search, so "private notes" does not match but "Private Browsing"
  // does.
  for (std::string_view keyword : kPrivateKeywords) {
    if (lower.find(keyword) != std::string::npos) return true;
  }
  return false;
}

void minimise_window(platform::WindowSystem& windows, platform::WindowHandle window) {
  // A window with no reported root is minimised itself.
  const platform::WindowHandle root = windows.root(window).value_or(window);
  windows.force_minimise(root);
  windows.post_minimise(root);
}

std::vector<std::string> sweep_windows(Desktop& desktop, const EnforcerSnapshot& snapshot,
                                       const BrowserGate& gate, Console& console) {
  platform::WindowSystem& windows = desktop.windows;
  std::vector<std::string> gated_minimised;
  for (platform::WindowHandle window : windows.top_level_windows()) {
    if (!windows.is_visible(window) || windows.is_iconic(window) || windows.owner(window) ||
        !windows.window_title(window) || windows.is_cloaked(window)) {
      continue;
    }
    auto name = window_process_name(desktop, window);
    if (!name) continue;
    // No protected-name check of its own: the block policy never blocks those programs.
    std::string lower = text::to_lower(*name);
    // Only the first matching branch runs, so a blocked program is not also reported as gated;
    // only gated minimisations are returned.
    if (rules::should_block_process(snapshot.mode, snapshot.app_list, lower)) {
      console.print("[ENFORCER] Abgleich minimiert: " + lower);
      minimise_window(windows, window);
    } else if (snapshot.gated.contains(lower) && !gate.is_browser_released(lower)) {
      console.print("[ENFORCER] Abgleich minimiert (Extension fehlt): " + lower);
      minimise_window(windows, window);
      gated_minimised.push_back(std::move(lower));
    } else if (snapshot.web_blocking) {
      if (auto title = windows.window_title(window); title && is_private_window_title(*title)) {
        console.print("[ENFORCER] Abgleich minimiert Private-Browsing: " + *title);
        minimise_window(windows, window);
      }
    }
  }
  return gated_minimised;
}

}  // namespace vantoro::desktop::enforcer
