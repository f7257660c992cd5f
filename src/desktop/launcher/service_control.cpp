// The service operations through sc.exe.
#include <array>
#include <string>

#include "apps/pathutil.h"
#include "desktop/launcher/launcher.h"
#include "shared/text/unicode.h"

namespace vantoro::desktop::launcher {
namespace {

// What sc.exe wrote, as text (invalid bytes replaced) trimmed at both ends.
struct ScRun {
  int exit_code = 0;
  std::string output;
  std::string errors;
};

// Bytes are decoded with replacement first and trimmed afterwards. Surrounding spaces and line
// ends go, inner ones stay.
std::string sc_text(std::string_view bytes) {
  return std::string(text::trim_white_space(apps::lossy_text(bytes)));
}

// Only a failure to run sc.exe becomes an error; a nonzero exit is returned as a normal run for
// the caller to judge.
Result<ScRun> run_sc(ServiceLauncher& launcher, std::vector<std::string> args) {
  auto run = launcher.system.run_sc(args);
  if (!run) return run.error();
  return ScRun{run->exit_code, sc_text(run->output), sc_text(run->errors)};
}

// Forms the command as the verb followed by the service name, for example "query VantoroService".
Result<ScRun> sc_verb(ServiceLauncher& launcher, std::string_view verb) {
  return run_sc(launcher, {std::string(verb), std::string(kServiceName)});
}

}  // namespace

// The words are tried in array order, and the first one found anywhere in the output decides. Exit
// code 0 with no word means Stopped; any other code means QueryFailed.
ServiceState classify_sc_query(int exit_code, std::string_view output) {
  struct Word {
    std::string_view text;
    ServiceState state;
  };
  constexpr std::array kWords = {
      Word{"RUNNING", ServiceState::Running}, Word{"START_PENDING", ServiceState::Running},
      Word{"STOP_PENDING", ServiceState::StopPending}, Word{"STOPPED", ServiceState::Stopped}};
  for (const auto& word : kWords) {
    if (output.find(word.text) != std::string_view::npos) return word.state;
  }
  return exit_code == 0 ? ServiceState::Stopped : ServiceState::QueryFailed;
}

ServiceState query_service_state(ServiceLauncher& launcher) {
  auto query = sc_verb(launcher, "query");
  // When sc.exe cannot be run, nothing is printed or logged.
  if (!query) return ServiceState::QueryFailed;
  const ServiceState state = classify_sc_query(query->exit_code, query->output);
  const std::string line = "[LAUNCHER] sc query output: " + query->output;
  // A failed query's text goes only to the log file. Any other state's text is printed to the
  // console.
  if (state == ServiceState::QueryFailed) {
    launcher.system.keep_in_log(line);
  } else {
    launcher.console.print(line);
  }
  return state;
}

// The outcome is only printed; callers get no indication of failure.
void start_service(ServiceLauncher& launcher) {
  auto start = sc_verb(launcher, "start");
  if (!start) {
    launcher.console.print_error("[LAUNCHER] sc start Fehler: " + start.message());
  } else if (start->exit_code != 0) {
    launcher.console.print_error("[LAUNCHER] sc start fehlgeschlagen: " + start->output + " " +
                                 start->errors);
  } else {
    launcher.console.print("[LAUNCHER] Service gestartet via SCM.");
  }
}

// A nonzero stop exit is not final: a follow-up query that finds Stopped turns it into success.
// That query also prints or logs its own output line.
Status stop_service(ServiceLauncher& launcher) {
  auto stop = sc_verb(launcher, "stop");
  if (!stop) return make_error("sc stop fehlgeschlagen: " + stop.message());
  if (stop->exit_code == 0) return {};
  if (query_service_state(launcher) == ServiceState::Stopped) return {};
  return make_error("Dienst konnte nicht gestoppt werden: " + stop->output);
}

// A launch error and a nonzero exit both count as not installed.
bool service_installed(ServiceLauncher& launcher) {
  auto queryex = run_sc(launcher, {"queryex", std::string(kServiceName), "type=", "service"});
  return queryex && queryex->exit_code == 0;
}

}  // namespace vantoro::desktop::launcher
