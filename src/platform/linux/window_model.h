#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_system.h"
#include "shared/json/json.h"
#include "shared/result.h"

// The stand-in for the logon session's desktop: a model of its windows in <root>/session/windows.json,
// beside console.json. Tests and people write it; every change takes the lock file windows.json.lock and
// renames the new model into place, so a reader always sees one whole version and needs no lock.
//
//   {"foreground": 2,
//    "windows": [{"handle": 2, "pid": 4711, "title": "Unbenannt - Editor", "visible": true, "iconic": false,
//                 "owner": null, "root": null, "children": [3], "cloaked": false,
//                 "force_minimised": 0, "minimise_posted": 0},
//                {"handle": 3, "pid": 4712, "title": "", "root": 2}]}
//
// Only "handle" is required. A window without "root" is a top-level window (its own root); the top-level
// windows enumerate in the file's order. "children" lists every window below it, in enumeration order.
// Process names come from the real processes the "pid"s name. A minimise request sets "iconic" and counts
// itself
// ("force_minimised" for ShowWindow, "minimise_posted" for the posted message); minimising the foreground
// window leaves no foreground window (the model does not guess which window Windows would activate).
namespace vantoro::platform {

struct ModelWindow {
  WindowHandle handle = 0;
  ProcessId pid = 0;
  std::string title{};
  bool visible = true;
  bool iconic = false;
  std::optional<WindowHandle> owner{};
  std::optional<WindowHandle> root{};
  std::vector<WindowHandle> children{};
  bool cloaked = false;
  std::uint32_t force_minimised = 0;
  std::uint32_t minimise_posted = 0;
};

struct WindowModel {
  std::optional<WindowHandle> foreground{};
  std::vector<ModelWindow> windows{};

  ModelWindow* find(WindowHandle handle);
  const ModelWindow* find(WindowHandle handle) const;
};

// The model file's Windows path.
std::string window_model_path();

// The model; a missing file is an empty model, a file that does not read is an error naming the fault.
Result<WindowModel> read_window_model();

// Hands CHANGE the current model under the lock and writes what it leaves; a failed change writes nothing.
Status change_window_model(const std::function<Status(WindowModel&)>& change);

// Replaces the whole model.
Status write_window_model(const WindowModel& model);

// The window system over the model file. The file is parsed again only when a new version was renamed into
// place; a model that does not read gives no windows, and last_error() names why.
class ModelWindowSystem final : public WindowSystem {
 public:
  std::vector<WindowHandle> top_level_windows() override;
  std::optional<WindowHandle> foreground_window() override;
  ProcessId window_process(WindowHandle window) override;
  std::optional<std::string> window_title(WindowHandle window) override;
  bool is_visible(WindowHandle window) override;
  bool is_iconic(WindowHandle window) override;
  std::optional<WindowHandle> owner(WindowHandle window) override;
  std::optional<WindowHandle> root(WindowHandle window) override;
  std::vector<WindowHandle> children(WindowHandle window) override;
  bool is_cloaked(WindowHandle window) override;
  void force_minimise(WindowHandle window) override;
  void post_minimise(WindowHandle window) override;
  // The file gives no notice of a change.
  ForegroundWait wait_for_foreground_change(std::optional<WindowHandle>, std::chrono::milliseconds) override {
    return ForegroundWait::cannot_tell;
  }

  // Why the last read gave no windows; empty after a good read.
  std::string last_error() const { return last_error_; }

 private:
  // The current model, or nullptr when it does not read.
  const WindowModel* current();
  const ModelWindow* window(WindowHandle handle);
  void minimise(WindowHandle window, std::uint32_t ModelWindow::*counter);

  struct Version {
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const Version&) const = default;
  };
  bool loaded_ = false;
  Version version_;
  std::optional<WindowModel> model_;
  std::string last_error_;
};

}  // namespace vantoro::platform

namespace vantoro::json {

template <>
struct Record<platform::ModelWindow> {
  using T = platform::ModelWindow;
  static constexpr std::string_view description = "struct ModelWindow";
  static constexpr auto fields = std::tuple{field("handle", &T::handle),
                                            field("pid", &T::pid, with_default),
                                            field("title", &T::title, with_default),
                                            field("visible", &T::visible, with_default),
                                            field("iconic", &T::iconic, with_default),
                                            field("owner", &T::owner),
                                            field("root", &T::root),
                                            field("children", &T::children, with_default),
                                            field("cloaked", &T::cloaked, with_default),
                                            field("force_minimised", &T::force_minimised, with_default),
                                            field("minimise_posted", &T::minimise_posted, with_default)};
};

template <>
struct Record<platform::WindowModel> {
  using T = platform::WindowModel;
  static constexpr std::string_view description = "struct WindowModel";
  static constexpr auto fields =
      std::tuple{field("foreground", &T::foreground), field("windows", &T::windows, with_default)};
};

}  // namespace vantoro::json
