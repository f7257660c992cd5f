#include "service/pipe/dispatcher.h"

#include <string>
#include <type_traits>

#include "apps/diagnostics.h"
#include "service/install/install.h"
#include "service/install/provision.h"
#include "service/pipe/handlers.h"
#include "service/runtime/service_log.h"
#include "service/sync/backend_client.h"
#include "service/update/update.h"
#include "shared/time/text.h"

namespace vantoro::service {
namespace {

namespace cmd = records::command;
using records::IpcCommand;
using records::IpcResponse;

template <class T, std::size_t I = 0>
constexpr std::size_t command_index() {
  if constexpr (std::is_same_v<T, std::variant_alternative_t<I, IpcCommand>>) {
    return I;
  } else {
    return command_index<T, I + 1>();
  }
}

template <class... Commands>
constexpr std::array<bool, std::variant_size_v<IpcCommand>> command_set() {
  std::array<bool, std::variant_size_v<IpcCommand>> set{};
  // A comma fold: the assignment runs once for each of Commands, in order.
  ((set[command_index<Commands>()] = true), ...);
  return set;
}

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

IpcResponse set_telemetry_context(dispatch::Context& c, cmd::SetTelemetryContext request) {
  // The heartbeat carries the device token and the session: it goes to the backend this service talks to,
  // never to an address that a request names.
  if (Status allowed = check_telemetry_address(request.supabase_url, c.backend.config); !allowed) {
    log_error("Telemetrie-Kontext abgelehnt: " + allowed.message());
    return dispatch::error(c.backend.config ? std::string(kForeignTelemetryReply) : std::string(kNoBackend));
  }
  log_info("Telemetrie-Kontext gesetzt (session=" + request.session_id + ").");
  store_telemetry_context(
      c.telemetry, records::TelemetryContext{std::move(request.device_token), std::move(request.session_id),
                                             std::move(request.supabase_url), std::move(request.anon_key)});
  return dispatch::success("Telemetrie aktiv");
}

IpcResponse reprovision_bridge() {
  log_info("Bridge-Reprovisionierung angefordert.");
  if (auto provisioned = provision_native_messaging(); !provisioned) {
    return dispatch::error("Bridge konnte nicht neu registriert werden: " + provisioned.message());
  }
  return dispatch::success("Bridge neu registriert");
}

// Whether a frozen session of the student's own holds past its grace. A new start would replace it and
// lifted website rules would free the browser, which ends it as early as EndSession would.
bool frozen_lock_holds(SharedSessionState& session) {
  auto state = lock_session_state(session);
  return locked_until_end(*state, monotonic_now(), session.frozen_end_grace);
}

IpcResponse set_autostart(dispatch::Context& c, cmd::SetAutostart request) {
  // Off, neither the service nor the app starts after the next boot: nothing would hold the frozen session
  // or the lesson until the student opened the app.
  if (!request.enabled && (ledger_flag(*c.ledger) || frozen_lock_holds(c.session)))
    return dispatch::error(std::string(kFrozenSessionReply));
  if (auto set = set_service_autostart(request.enabled); !set) {
    log_error("Autostart setzen fehlgeschlagen: " + set.message());
    return dispatch::error("Autostart konnte nicht gesetzt werden: " + set.message());
  }
  log_info(std::string("Autostart auf ") + (request.enabled ? "true" : "false") + " gesetzt.");
  return dispatch::success("Autostart gesetzt");
}

IpcResponse route(dispatch::Context& c, IpcCommand command) {
  using namespace dispatch;
  return std::visit(Overloaded{
                        [&](cmd::StartAllowlistMode& r) { return start_allowlist_mode(c, std::move(r)); },
                        [&](cmd::StartBlocklistMode& r) { return start_blocklist_mode(c, std::move(r)); },
                        [&](cmd::EndSession&) { return end_session(c); },
                        [&](cmd::GetInstalledApps&) -> IpcResponse {
                          return records::response::AppList{{apps::scan_installed_apps()}};
                        },
                        [&](cmd::StartWebsiteBlocking& r) { return start_website_blocking(c, std::move(r)); },
                        [&](cmd::StopWebsiteBlocking&) { return stop_website_blocking(c); },
                        [&](cmd::Ping&) -> IpcResponse { return records::response::Pong{}; },
                        [&](cmd::GetWebRules&) { return get_web_rules(c); },
                        [&](cmd::GetSessionStatus&) { return get_session_status(c); },
                        [&](cmd::GetEnforcementState&) { return get_enforcement_state(c); },
                        [&](cmd::Heartbeat&) { return heartbeat(c); },
                        [&](cmd::GetHealth&) { return get_health(c); },
                        [&](cmd::SetTelemetryContext& r) { return set_telemetry_context(c, std::move(r)); },
                        [&](cmd::RegisterAccount& r) { return register_account(c, std::move(r)); },
                        [&](cmd::LessonJoin& r) { return lesson_join(c, std::move(r)); },
                        [&](cmd::LessonJoinPlanned& r) { return lesson_join_planned(c, std::move(r)); },
                        [&](cmd::LessonLeave&) { return lesson_leave(c); },
                        [&](cmd::LessonDecision& r) { return lesson_decision(c, std::move(r)); },
                        [&](cmd::GetDecisions& r) { return get_decisions(c, std::move(r)); },
                        [&](cmd::GetPlan& r) { return get_plan(c, std::move(r)); },
                        [&](cmd::RefreshLesson&) {
                          c.ledger->lesson_poll_wake.notify();
                          return success("OK");
                        },
                        [&](cmd::LessonSettings& r) { return lesson_settings(c, std::move(r)); },
                        [&](cmd::ReprovisionBridge&) { return reprovision_bridge(); },
                        [&](cmd::SetAutostart& r) { return set_autostart(c, r); },
                        [&](cmd::SetExtGatedBrowsers& r) { return set_ext_gated_browsers(c, std::move(r)); },
                        [&](cmd::DeferUpdate&) {
                          note_update_deferral();
                          return success("OK");
                        },
                    },
                    command);
}

}  // namespace

// What changes a session, the service's settings or what it tells the backend is taken from the
// desktop application only: any other local process could otherwise end a locked session, leave
// a teacher's lesson or redirect the telemetry.
const std::array<bool, std::variant_size_v<IpcCommand>> kAppOnlyCommands =
    command_set<cmd::StartAllowlistMode, cmd::StartBlocklistMode, cmd::EndSession, cmd::StartWebsiteBlocking,
                cmd::StopWebsiteBlocking, cmd::GetSessionStatus, cmd::Heartbeat, cmd::SetTelemetryContext,
                cmd::RegisterAccount, cmd::LessonJoin, cmd::LessonJoinPlanned, cmd::LessonLeave,
                cmd::LessonDecision, cmd::GetDecisions, cmd::LessonSettings, cmd::ReprovisionBridge,
                cmd::SetAutostart, cmd::SetExtGatedBrowsers, cmd::DeferUpdate>();

const std::array<bool, std::variant_size_v<IpcCommand>> kLessonGatedCommands =
    command_set<cmd::StartAllowlistMode, cmd::StartBlocklistMode, cmd::EndSession, cmd::StartWebsiteBlocking,
                cmd::StopWebsiteBlocking>();

// Answered from the service's memory (at most a short hold of the session state), so the pipe's loop
// gives the answer itself instead of waking a worker. A request refused to the peer is not among
// them: its refusal is logged.
const std::array<bool, std::variant_size_v<IpcCommand>> kQuickCommands =
    command_set<cmd::Ping, cmd::Heartbeat, cmd::GetSessionStatus, cmd::GetWebRules>();

bool answered_quickly(const IpcCommand& command, const PipePeer& peer) {
  const std::size_t index = command.index();
  return kQuickCommands[index] && (!kAppOnlyCommands[index] || peer.is_app());
}

IpcResponse handle_command(IpcCommand command, const PipePeer& peer,
                           const std::shared_ptr<SharedSessionState>& session,
                           const std::shared_ptr<TelemetryState>& telemetry,
                           const std::shared_ptr<Ledger>& ledger, const BackendSettings& backend) {
  const std::size_t index = command.index();
  if (kAppOnlyCommands[index] && !peer.is_app()) {
    log_error(kNotFromAppLog);
    return dispatch::error(std::string(kNotFromAppReply));
  }
  if (kLessonGatedCommands[index] && ledger_flag(*ledger))
    return dispatch::error(std::string(kLessonRulesReply));
  if (kLessonGatedCommands[index] && frozen_lock_holds(*session))
    return dispatch::error(std::string(kFrozenSessionReply));
  dispatch::Context context{peer, *session, *telemetry, ledger, backend};
  return route(context, std::move(command));
}

records::LessonState build_lesson_state(const CurrentLessonSummary& summary,
                                        const std::optional<records::LessonInfo>& lesson) {
  records::LessonState state;
  state.student = summary.student;
  if (const auto* planned = std::get_if<records::ScheduledLesson>(&summary.lesson)) {
    state.lesson.schedule_id = planned->schedule_id;
    state.lesson.scheduled_start_at = planned->start;
    if (lesson) state.lesson.session_id = lesson->session_id;
  } else {
    state.lesson.session_id = std::get<records::AdhocLesson>(summary.lesson).session_id;
  }
  if (lesson) {
    state.class_id = lesson->class_id;
    state.starts_at = lesson->starts_at;
    state.profile = lesson->profile;
  }
  state.ends_at = time::format_time_text(summary.ends_at);
  state.automatic = summary.automatic;
  return state;
}

}  // namespace vantoro::service
