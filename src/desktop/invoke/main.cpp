// Runs one UI command as the desktop app would, without a window: for scripts, and for tests that need the
// app's commands before its window exists. Installed as vantoro.exe beside the service, the service takes it
// for the desktop app.
//
//   vantoro-invoke <command> ['<arguments as one JSON object>']
//
// Prints the command's own lines, then {"ok":<result>} (exit code 0) or {"rejected":"<text>"} (exit code 1).
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "desktop/commands/local_services.h"
#include "desktop/commands/registry.h"
#include "desktop/context/embedded.h"
#include "desktop/core/service_pipe.h"
#include "desktop/invoke/headless_app.h"
#include "desktop/launcher/system_launcher.h"
#include "platform/clock.h"
#include "shared/json/json.h"

namespace {

using namespace vantoro;

constexpr int kRejected = 1;
constexpr int kUsage = 2;
constexpr std::chrono::seconds kTaskEndLimit{5};

}  // namespace

int main(int argc, char** argv) {
  desktop::Console& console = desktop::standard_console();
  if (argc < 2 || argc > 3) {
    console.print_error("usage: vantoro-invoke <command> ['<arguments as one JSON object>']");
    return kUsage;
  }
  auto expected = desktop::expected_server_beside_app();
  if (!expected.ok()) {
    console.print_error(expected.message());
    return kUsage;
  }
  desktop::ServicePipeOpener opener(std::move(expected).value());
  desktop::HeadlessApp app(console, std::vector<std::string>(argv, argv + argc));
  desktop::launcher::SystemLauncher launcher_system(opener);
  desktop::launcher::ServiceLauncher launcher{launcher_system, platform::system_clock(), console};
  desktop::commands::LocalServices local = desktop::commands::this_computer_services(launcher, nullptr);
  const auto& url_roots = desktop::embedded_frontend().browser_url_roots;
  local.browser.allowed_url_prefixes.assign(url_roots.begin(), url_roots.end());
  desktop::commands::CommandContext context{{opener, platform::system_clock()}, app, console, local};
  desktop::TaskRuntime tasks;

  std::promise<desktop::commands::UiReply> answered;
  desktop::commands::dispatch_ui_command(
      argv[1], argc == 3 ? argv[2] : "{}", context, tasks,
      [&answered](desktop::commands::UiReply reply) { answered.set_value(std::move(reply)); });
  const desktop::commands::UiReply reply = answered.get_future().get();
  // The task has answered; let its thread finish before the process ends.
  tasks.wait_idle(kTaskEndLimit);
  if (reply.resolved) {
    console.print("{\"ok\":" + reply.value + "}");
    return 0;
  }
  console.print("{\"rejected\":" + json::to_string(reply.value) + "}");
  return kRejected;
}
