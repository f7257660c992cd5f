// Starting, querying and controlling services, and the supervisor that runs one.
#include <chrono>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/files.h"
#include "platform/linux/scm_store.h"
#include "platform/linux/service_supervisor.h"
#include "platform/linux/unix_socket.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service_control.h"
#include "platform/step_hold.h"
#include "platform/win_error.h"

namespace vantoro::platform {

namespace {

// How long the manager waits for a started process to connect, and for a control to be answered.
constexpr auto kConnectTimeout = std::chrono::seconds(30);
constexpr auto kControlTimeout = std::chrono::seconds(30);
// start_service rereads the stored status at this interval, so a start that never connects costs
// about 3000 reads before kConnectTimeout.
constexpr auto kStartPoll = std::chrono::milliseconds(10);
// A reply is a decimal code and a newline, so a longer line is not accepted.
constexpr std::size_t kMaxControlReply = 64;
// start_service puts this word between the supervisor program and the service name on the
// supervisor's command line.
constexpr std::string_view kSupervisorVerb = "__supervise";

// The program and arguments of a command line (ImagePath): a quoted first word is the program; an unquoted
// line is the program as a whole when such a file exists (a path with blanks), else split at blanks.
std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  // A line that names an existing file as a whole is kept as one word, blanks included; any other
  // line is split, so prog -a "b c" gives prog, -a and b c.
  if (!line.empty() && line.front() != '"' && path_exists(line)) return {std::string(line)};
  std::string word;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A backslash before a quote yields a literal quote that does not toggle quoting, so a\"b
    // gives a"b.
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      word += '"';
      ++i;
      any = true;
    } else if (c == '"') {
      quoted = !quoted;
      // Setting any here means "" still produces an empty word.
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      // Runs of blanks add no empty words, because any is false after the first blank.
      if (any) words.push_back(std::move(word));
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  // An unterminated quote keeps the rest of the line, blanks included, in this last word.
  if (any) words.push_back(std::move(word));
  return words;
}

std::string join_args(const std::vector<std::string>& args) {
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // service_args in the service process splits this string back at the same separator.
    if (i > 0) joined += scm::kArgSeparator;
    joined += args[i];
  }
  return joined;
}

// Stores a status without a process, if the current run still belongs to SUPERVISOR.
void store_plain_status(std::string_view name, std::uint32_t supervisor, std::uint32_t state,
                        std::uint32_t exit_code) {
  (void)scm::update_status(name, [&](scm::StoredStatus& stored) {
    // A run owned by another supervisor, or a start that has since been claimed, is left
    // untouched; start_service passes 0 here to undo its own unowned claim.
    if (stored.supervisor_pid != supervisor) return false;
    stored = scm::StoredStatus{};
    stored.status.current_state = state;
    stored.status.win32_exit_code = exit_code;
    stored.supervisor_pid = supervisor;
    return true;
  });
}

// The defaults describe a run that never connected, so returning {} makes the supervisor loop stop
// without looking at failure actions.
struct RunOutcome {
  bool ours = true;        // the status still belongs to this supervisor's run
  bool connected = false;  // the process reported a status of its own
  bool failed = false;     // counts for the failure actions
};

// Runs the service program once, to its end, as the run of SUPERVISOR.
RunOutcome run_once(std::string_view name, const std::vector<std::string>& args, ProcessId supervisor) {
  // The configuration is reread for every run, so a changed ImagePath applies to restarts.
  auto config = query_service_config(name);
  const std::vector<std::string> argv =
      config ? split_command_line(config->binary_path) : std::vector<std::string>{};
  if (argv.empty()) {
    store_plain_status(name, supervisor, kServiceStopped, kErrorFileNotFound);
    return {};
  }
  LaunchOptions options;
  // The service process reads its name, arguments and supervisor pid from these variables; the
  // dispatcher refuses to run under any other name.
  options.environment[std::string(scm::kServiceNameVariable)] = std::string(name);
  options.environment[std::string(scm::kServiceArgsVariable)] = join_args(args);
  options.environment[std::string(scm::kSupervisorVariable)] = std::to_string(supervisor);
  auto pid = start_program(argv.front(), argv, options);
  if (!pid) {
    store_plain_status(name, supervisor, kServiceStopped,
                       error_code(pid.error()).value_or(kErrorFileNotFound));
    return {};
  }
  auto code = wait_for_child(*pid);
  RunOutcome outcome;
  bool non_crash_failure = false;
  (void)scm::update_status(name, [&](scm::StoredStatus& stored) {
    // A start after this run's Stopped report owns the status now.
    outcome.ours = stored.supervisor_pid == supervisor;
    if (!outcome.ours) return false;
    // The run counts as connected only if the stored status carries this child's pid, meaning its
    // dispatcher reported at least once.
    outcome.connected = stored.status.process_id == *pid;
    // A process that exits while its last report is anything but Stopped, for example Running,
    // counts as crashed.
    const bool crashed = outcome.connected && stored.status.current_state != kServiceStopped;
    non_crash_failure = outcome.connected && !crashed && stored.status.win32_exit_code != 0;
    outcome.failed = crashed;
    // A run that never connected reports a request timeout, a crashed one reports process-aborted,
    // and otherwise the service's own code is kept.
    const std::uint32_t exit_code = !outcome.connected ? kErrorServiceRequestTimeout
                                    : crashed          ? kErrorProcessAborted
                                                       : stored.status.win32_exit_code;
    const ServiceStatus reported = stored.status;
    stored = scm::StoredStatus{};
    stored.supervisor_pid = supervisor;
    // connected stays set on the Stopped status so that a start_service still polling returns this
    // status instead of an error.
    stored.connected = outcome.connected;
    stored.status.current_state = kServiceStopped;
    stored.status.win32_exit_code = exit_code;
    stored.status.service_specific_exit_code = crashed ? 0 : reported.service_specific_exit_code;
    return true;
  });
  // A crash always counts as a failure. A clean stop with a nonzero reported code or process exit
  // code counts only when the failure-actions flag is set, and an unreadable flag counts as unset.
  if (outcome.connected && !outcome.failed && (non_crash_failure || (code && *code != 0))) {
    outcome.failed = query_service_failure_actions_flag(name).value_or(false);
  }
  return outcome;
}

}  // namespace

Result<ServiceStatus> query_service_status(std::string_view name) {
  if (!scm::service_exists(name)) return win_error(kErrorServiceDoesNotExist);
  return scm::current_status(name);
}

Result<ServiceStatus> control_service(std::string_view name, std::uint32_t control, std::uint32_t event_type,
                                      const ControlData& data) {
  if (!scm::service_exists(name)) return win_error(kErrorServiceDoesNotExist);
  // A stopped service is refused before any connection to its socket is tried.
  if (scm::current_status(name).current_state == kServiceStopped) return win_error(kErrorServiceNotActive);
  auto channel = linux_impl::connect_unix(scm::control_socket_path(name));
  if (!channel) return win_error(kErrorServiceCannotAcceptControl);
  std::ostringstream request;
  // The request is one line of five blank-separated fields, with "-" in place of an empty GUID so
  // the field count stays fixed.
  request << control << ' ' << event_type << ' ' << data.session_id << ' ' << data.power_setting_value << ' '
          << (data.power_setting_guid.empty() ? "-" : data.power_setting_guid) << '\n';
  if (auto sent = linux_impl::send_all(channel->get(), request.str()); !sent) {
    return win_error(kErrorServiceCannotAcceptControl);
  }
  auto reply = linux_impl::read_line(channel->get(), kMaxControlReply, kControlTimeout);
  if (!reply) return win_error(kErrorServiceRequestTimeout);
  std::uint32_t code = kErrorServiceCannotAcceptControl;
  std::istringstream(*reply) >> code;
  // Zero means the handler accepted the control, and the caller then gets the freshly stored
  // status.
  if (code != 0) return win_error(code);
  return scm::current_status(name);
}

Result<ServiceStatus> start_service(std::string_view name, const std::vector<std::string>& args,
                                    std::string_view supervisor) {
  auto config = query_service_config(name);
  if (!config) return config.error();
  // The checks run in this order, so an unknown service reports its configuration error before any
  // deletion or disabled check.
  if (scm::marked_for_delete(name)) return win_error(kErrorServiceMarkedForDelete);
  if (config->start_type == kServiceDisabled) return win_error(kErrorServiceDisabled);
  bool claimed = false;
  auto claim = scm::update_status(name, [&](scm::StoredStatus& stored) {
    // Only a stopped service can be claimed, so of two concurrent starts the second finds
    // StartPending and gets already-running.
    if (scm::effective_status(stored).current_state != kServiceStopped) return false;
    stored = scm::StoredStatus{};
    // Process id and supervisor pid are left 0, exactly the state run_service_supervisor insists
    // on before it claims the run.
    stored.status.current_state = kServiceStartPending;
    claimed = true;
    return true;
  });
  if (!claim) return claim.error();
  if (!claimed) return win_error(kErrorServiceAlreadyRunning);

  std::vector<std::string> supervisor_args{std::string(supervisor), std::string(kSupervisorVerb),
                                           std::string(name)};
  supervisor_args.insert(supervisor_args.end(), args.begin(), args.end());
  LaunchOptions detached;
  detached.detached = true;
  if (auto started = start_program(supervisor, supervisor_args, detached); !started) {
    // If the supervisor cannot be launched, the claim is undone by storing Stopped under
    // supervisor 0, which matches the claim's owner.
    store_plain_status(name, 0, kServiceStopped, 0);
    return started.error();
  }
  const auto limit = std::chrono::steady_clock::now() + kConnectTimeout;
  while (std::chrono::steady_clock::now() < limit) {
    hold_before_step("poll", name);
    const scm::StoredStatus stored = scm::read_status(name);
    // As StartServiceW: a process that has connected is a started service, whether it still runs now or
    // has already stopped again (its exit codes are in the status).
    if (stored.connected) return scm::effective_status(stored);
    // Stopped without ever connecting means the run failed early; the recorded code is returned,
    // or a timeout when that code is 0.
    if (stored.status.current_state == kServiceStopped) {
      return win_error(stored.status.win32_exit_code != 0 ? stored.status.win32_exit_code
                                                          : kErrorServiceRequestTimeout);
    }
    std::this_thread::sleep_for(kStartPoll);
  }
  // After kConnectTimeout the status is left as the supervisor keeps it; only the caller sees a
  // timeout.
  return win_error(kErrorServiceRequestTimeout);
}

int run_service_supervisor(std::string_view name, const std::vector<std::string>& args) {
  const ProcessId self = current_process_id();
  bool claimed = false;
  (void)scm::update_status(name, [&](scm::StoredStatus& stored) {
    const ServiceStatus& s = stored.status;
    // Any state other than the untouched claim from start_service means another supervisor or
    // start owns the run, and this one exits with 1.
    if (s.current_state != kServiceStartPending || s.process_id != 0 || stored.supervisor_pid != 0)
      return false;
    stored.supervisor_pid = self;
    claimed = true;
    return true;
  });
  if (!claimed) return 1;
  std::uint32_t failures = 0;
  std::optional<std::chrono::steady_clock::time_point> last_failure;
  for (;;) {
    const RunOutcome outcome = run_once(name, args, self);
    // Failure actions apply only to a run that is still ours, connected and counted as failed.
    if (!outcome.ours || !outcome.connected || !outcome.failed) break;
    auto actions = query_service_failure_actions(name);
    if (!actions || actions->actions.empty()) break;
    const auto now = std::chrono::steady_clock::now();
    // When more than reset_period_s has passed since the previous failure, counting starts again;
    // a period of 0 never resets.
    if (last_failure && actions->reset_period_s != 0 &&
        now - *last_failure > std::chrono::seconds(actions->reset_period_s)) {
      failures = 0;
    }
    last_failure = now;
    ++failures;
    const FailureAction& action =
        actions->actions[std::min<std::size_t>(failures, actions->actions.size()) - 1];
    if (action.type != kActionRestart) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(action.delay_ms));
    // Someone may have started, deleted or disabled it meanwhile.
    auto config = query_service_config(name);
    if (!config || config->start_type == kServiceDisabled || scm::marked_for_delete(name)) break;
    bool restart = false;
    (void)scm::update_status(name, [&](scm::StoredStatus& stored) {
      // A restart happens only while the Stopped status is still this supervisor's; a start by
      // someone else has set supervisor_pid to 0.
      if (stored.supervisor_pid != self || stored.status.current_state != kServiceStopped) return false;
      stored = scm::StoredStatus{};
      stored.status.current_state = kServiceStartPending;
      stored.supervisor_pid = self;
      stored.connected = true;  // only a run that connected is restarted
      restart = true;
      return true;
    });
    if (!restart) break;
  }
  // A service marked for deletion is removed here only if this supervisor still owns its status,
  // and its runtime files go only after the registry tree was deleted.
  if (scm::marked_for_delete(name) && scm::read_status(name).supervisor_pid == self) {
    if (auto key = scm::service_key(name); key && system_registry().delete_tree(*key))
      scm::remove_runtime_files(name);
  }
  // Every run that was claimed returns 0, whatever the service's exit codes were.
  return 0;
}

}  // namespace vantoro::platform
