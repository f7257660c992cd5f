#include "testing/x_display.h"

#include <filesystem>
#include <utility>

#include "platform/paths.h"
#include "testing/announcing_child.h"
#include "testing/end_child.h"
#include "testing/window_manager.h"

namespace vantoro::testing {

namespace {

constexpr const char* kServer = "/usr/bin/Xvfb";
constexpr const char* kManager = "/usr/bin/openbox";

}  // namespace

bool XDisplay::available() { return std::filesystem::exists(kServer) && std::filesystem::exists(kManager); }

Result<XDisplay> XDisplay::start() {
  if (!available()) return make_error(std::string(kServer) + " or " + kManager + " is not installed");
  // Xvfb picks a display number that no running server holds (a lock file or socket left by one that is gone
  // does not count) and names it once it accepts connections. Without -noreset it resets whenever its last
  // client leaves, and drops a client that connects meanwhile: openbox, say, just as a tool that asked about
  // the display goes.
  pid_t server = -1;
  const std::string number = start_announcing(
      {kServer, "-displayfd", "3", "-noreset", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, server);
  if (number.empty()) {
    end_child(server);
    return make_error(std::string(kServer) + " named no display");
  }
  const std::string name = ":" + number;
  auto manager = start_window_manager(kManager, name);
  if (!manager) {
    end_child(server);
    return manager.error();
  }
  return XDisplay(name, static_cast<platform::ProcessId>(server), static_cast<platform::ProcessId>(*manager));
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
