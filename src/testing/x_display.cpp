#include "testing/x_display.h"

#include <filesystem>
#include <utility>

#include "platform/paths.h"
#include "testing/announcing_child.h"
#include "testing/end_child.h"
#include "testing/eventually.h"
#include "testing/window_manager.h"

namespace vantoro::testing {

namespace {

constexpr const char* kServer = "/usr/bin/Xvfb";
constexpr const char* kManager = "/usr/bin/openbox";

}  // namespace

std::optional<XDisplay> XDisplay::start() {
  if (!std::filesystem::exists(kServer) || !std::filesystem::exists(kManager)) return std::nullopt;
  // Xvfb picks a display number that no running server holds (a lock file or socket left by one that is gone
  // does not count) and names it once it accepts connections.
  pid_t server = -1;
  const std::string number = start_announcing(
      {kServer, "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, server);
  if (number.empty()) {
    end_child(server);
    return std::nullopt;
  }
  const std::string name = ":" + number;
  platform::LaunchOptions options;
  options.environment["DISPLAY"] = name;
  const std::string manager_path = platform::windows_path_of(kManager);
  auto manager = platform::start_program(manager_path, window_manager_command(manager_path), options);
  if (!manager) {
    end_child(server);
    return std::nullopt;
  }
  XDisplay display(name, static_cast<platform::ProcessId>(server), *manager);
  if (!eventually(
          [&] { return window_manager_ready(display.run_tool("xprop", window_manager_ready_query())); })) {
    return std::nullopt;
  }
  return display;
}

XDisplay::XDisplay(XDisplay&& other) noexcept
    : name_(std::move(other.name_)),
      server_(std::exchange(other.server_, 0)),
      manager_(std::exchange(other.manager_, 0)) {}

XDisplay::~XDisplay() {
  end_child(static_cast<pid_t>(manager_));
  end_child(static_cast<pid_t>(server_));
}

std::string XDisplay::run_tool(const std::string& tool, std::vector<std::string> args) const {
  const std::string program = platform::windows_path_of("/usr/bin/" + tool);
  args.insert(args.begin(), {program, "-display", name_});
  if (tool == "xdotool" || tool == "import") args.erase(args.begin() + 1, args.begin() + 3);
  platform::LaunchOptions options;
  options.environment["DISPLAY"] = name_;
  auto run = platform::run_program(program, args, options);
  if (!run) return "error: " + run.error().message;
  return run->output + run->errors;
}

}  // namespace vantoro::testing
