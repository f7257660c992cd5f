#include "testing/x_display.h"

#include <unistd.h>

#include <filesystem>
#include <utility>

#include "platform/paths.h"
#include "testing/eventually.h"

namespace vantoro::testing {

namespace {

constexpr const char* kServer = "/usr/bin/Xvfb";
constexpr const char* kManager = "/usr/bin/openbox";
constexpr int kFirstDisplay = 100;
constexpr int kDisplays = 800;
constexpr int kAttempts = 20;

std::string socket_of(int display) { return "/tmp/.X11-unix/X" + std::to_string(display); }

void end(platform::ProcessId pid) {
  if (pid == 0) return;
  if (auto process = platform::Process::open(pid)) (void)process->terminate(1);
  (void)platform::wait_for_child(pid);
}

}  // namespace

std::optional<XDisplay> XDisplay::start() {
  if (!std::filesystem::exists(kServer) || !std::filesystem::exists(kManager)) return std::nullopt;
  const std::string server = platform::windows_path_of(kServer);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int number = kFirstDisplay + (static_cast<int>(getpid()) + attempt * 37) % kDisplays;
    if (std::filesystem::exists(socket_of(number)) ||
        std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
      continue;
    }
    const std::string name = ":" + std::to_string(number);
    auto pid =
        platform::start_program(server, {server, name, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!pid) return std::nullopt;
    auto process = platform::Process::open(*pid);
    const bool up = eventually(
        [&] { return std::filesystem::exists(socket_of(number)) || !process || !process->running(); });
    if (!up || !process || !process->running()) {
      end(*pid);
      continue;  // another server took the number first
    }
    platform::LaunchOptions options;
    options.environment["DISPLAY"] = name;
    const std::string manager_path = platform::windows_path_of(kManager);
    auto manager = platform::start_program(manager_path, {manager_path}, options);
    if (!manager) {
      end(*pid);
      return std::nullopt;
    }
    XDisplay display(name, *pid, *manager);
    // The manager is up once it names itself on the root window.
    if (!eventually([&] {
          return display.run_tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                 std::string::npos;
        })) {
      return std::nullopt;
    }
    return display;
  }
  return std::nullopt;
}

XDisplay::XDisplay(XDisplay&& other) noexcept
    : name_(std::move(other.name_)),
      server_(std::exchange(other.server_, 0)),
      manager_(std::exchange(other.manager_, 0)) {}

XDisplay::~XDisplay() {
  end(manager_);
  end(server_);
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
