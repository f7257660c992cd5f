#include "desktop/shell/run_app.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "desktop/assets/asset_cache.h"
#include "desktop/commands/local_services.h"
#include "desktop/commands/registry.h"
#include "desktop/core/internal_error.h"
#include "desktop/core/service_pipe.h"
#include "desktop/enforcer/start_enforcer.h"
#include "desktop/launcher/system_launcher.h"
#include "desktop/setup/setup_app.h"
#include "desktop/shell/context_thread.h"
#include "desktop/shell/exit_hook.h"
#include "desktop/shell/page_transport.h"
#include "desktop/shell/shell_app.h"
#include "desktop/shell/single_instance.h"
#include "platform/clock.h"
#include "platform/crash_report.h"
#include "platform/known_folders.h"
#include "platform/named_mutex.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shell.h"
#ifdef VANTORO_TEST_SETTINGS
#include "desktop/shell/page_driver.h"
#include "platform/environment.h"
#endif

namespace vantoro::desktop {
namespace {

// The crash-report address holds the project's key: a build setting, empty unless a release names one.
constexpr std::string_view kCrashReportDsn = VANTORO_DESKTOP_CRASH_REPORT_DSN;
constexpr std::string_view kCrashReportEnvironment = "production";
constexpr std::chrono::seconds kTaskEndLimit{5};

const std::string& crash_report_release() {
  static const std::string release = "vantoro@" VANTORO_VERSION;
  return release;
}

std::unique_ptr<platform::HttpClient> crash_report_http() {
  if (kCrashReportDsn.empty()) return nullptr;
  auto http = platform::make_http_client({});
  return http.ok() ? std::move(*http) : nullptr;
}

std::vector<std::string> arguments_of(int argc, char** argv) { return {argv, argv + argc}; }

std::string working_folder() {
  std::vector<char> buffer(4096);
  return ::getcwd(buffer.data(), buffer.size()) != nullptr ? platform::windows_path_of(buffer.data()) : "";
}

// The web view's own data (local storage, cookies, cache) per user under LocalAppData\app.vantoro.
std::pair<std::string, std::string> web_view_folders(const AppContext& context) {
  auto local = platform::known_folder_path(platform::KnownFolder::LocalAppData);
  if (!local.ok()) stop_with_internal_error(local.message());
  const std::string base = *local + "\\" + std::string(context.identifier);
  auto data = platform::host_path(base + R"(\WebView\Data)");
  auto cache = platform::host_path(base + R"(\WebView\Cache)");
  if (!data.ok() || !cache.ok()) stop_with_internal_error(data.ok() ? cache.message() : data.message());
  return {*data, *cache};
}

// Everything the running application holds, for the callbacks of the main loop.
struct Running {
  const AppContext& context;
  commands::LocalServices& local;
  launcher::ServiceLauncher& launcher;
  Console& console;
  PipeOpener& opener;
  std::vector<std::string> arguments;
  AssetCache assets;
  TaskRuntime tasks{};
  std::unique_ptr<ShellApp> app = nullptr;
  std::unique_ptr<commands::CommandContext> commands = nullptr;
  std::unique_ptr<PageTransport> transport = nullptr;
  bool primary = false;
};

void start(GApplication* application, Running& running) {
  running.primary = true;
  running.app = std::make_unique<ShellApp>(GTK_APPLICATION(application), running.context, running.arguments);
  running.commands = std::make_unique<commands::CommandContext>(commands::CommandContext{
      {running.opener, platform::system_clock()}, *running.app, running.console, running.local});
  running.transport = std::make_unique<PageTransport>(running.context.permissions, *running.app,
                                                      *running.commands, running.tasks);
  auto [data, cache] = web_view_folders(running.context);
  running.app->create_main_window(
      WebViewSetup{running.context, running.assets, data, cache,
                   [&running](std::string_view page, std::string_view message, ChannelAnswer answer) {
                     running.transport->handle(page, message, std::move(answer));
                   },
                   [](std::string_view uri) { (void)platform::open_url(uri); }});

  const EmbeddedIcons& icons = *running.context.icons;
  const SetupInputs inputs{icons.tray_png, icons.window_png, working_folder(), [&running](AppHandle& app) {
                             enforcer::start_enforcer(app, {running.opener, platform::system_clock()});
                           }};
  if (auto ready = setup_app(*running.app, inputs); !ready)
    stop_with_internal_error("Fehler beim Starten von Vantoro UI: " + ready.message());
  // The application lives in the tray while its window is hidden.
  g_application_hold(application);
#ifdef VANTORO_TEST_SETTINGS
  if (auto socket = platform::environment_variable(kPageDriverVariable); socket && !socket->empty())
    start_page_driver(*socket, *running.app->web_view());
#endif
}

int on_command_line(GApplication* application, GApplicationCommandLine* command_line, gpointer data) {
  auto& running = *static_cast<Running*>(data);
  if (!g_application_command_line_get_is_remote(command_line)) {
    start(application, running);
    return 0;
  }
  // A second start of the session handed its command line over; that process ends with this code.
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  const std::vector<std::string> arguments = arguments_of(argc, argv);
  g_strfreev(argv);
  const char* folder = g_application_command_line_get_cwd(command_line);
  if (running.app) on_second_instance(*running.app, arguments, folder != nullptr ? folder : "");
  return 0;
}

}  // namespace

int run_app(int argc, char** argv) {
  platform::CrashReporter crash_reports(
      platform::CrashReportSettings{std::string(kCrashReportDsn), crash_report_release(),
                                    std::string(kCrashReportEnvironment), 1.0, 100},
      crash_report_http());

  // Held for the life of the process: the first process of the session looks after the service.
  const platform::NamedMutex single_instance = platform::create_named_mutex(kSingleInstanceMutex);
  Console& console = standard_console();
  auto expected = expected_server_beside_app();
  if (!expected.ok()) stop_with_internal_error(expected.message());
  ServicePipeOpener opener(std::move(expected).value());
  launcher::SystemLauncher launcher_system(opener);
  launcher::ServiceLauncher launcher{launcher_system, platform::system_clock(), console};
  look_after_service(single_instance.outcome, launcher, launcher::session_active_flag);

  commands::LocalServices local = commands::this_computer_services(launcher, &crash_reports);
  const AppContext context = build_context_on_own_thread();
  local.browser.allowed_url_prefixes.assign(context.assets->browser_url_roots.begin(),
                                            context.assets->browser_url_roots.end());
  // GTK would end the process itself (code 1) where it finds no display.
  if (!gtk_init_check(nullptr, nullptr))
    stop_with_internal_error("Fehler beim Starten von Vantoro UI: Die Anzeige kann nicht geöffnet werden");
  // The application's identifier makes it unique in the session bus: a second start hands its command line
  // to the first and ends. Without a session bus every start is its own instance.
  GtkApplication* application =
      gtk_application_new(std::string(context.identifier).c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  Running running{
      context, local, launcher, console, opener, arguments_of(argc, argv), AssetCache(*context.assets)};
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), &running);
  if (GError* error = nullptr; !g_application_register(G_APPLICATION(application), nullptr, &error)) {
    const std::string message = error != nullptr ? error->message : "unbekannter Fehler";
    g_clear_error(&error);
    stop_with_internal_error("Fehler beim Starten von Vantoro UI: " + message);
  }

  int status = g_application_run(G_APPLICATION(application), argc, argv);
  if (running.primary) {
    on_app_exit({platform::system_registry(), launcher::session_active_flag, launcher, console});
    status = running.app->exit_code();
    running.tasks.wait_idle(kTaskEndLimit);
    // The enforcer's thread runs until the process ends and uses the pipe opener, the application and the
    // clock: the process ends here rather than destroy them under it.
    crash_reports.flush();
    std::fflush(nullptr);
    std::_Exit(status);
  }
  g_object_unref(application);
  return status;
}

}  // namespace vantoro::desktop
