/*
 * Serves the pipe commands about accounts and lessons: each reads and changes the ledger, backend
 * settings and session held in the shared Context, and answers with one IpcResponse. Joining gets
 * a lesson's rules either from the backend or from the stored plan. It then moves the ledger to
 * that lesson, and only after that begins a session timed by the seconds left. Refusals come back
 * as error replies, some with fixed words such as session_ended, not_joined or not_signed_in.
 */
#include <algorithm>
#include <chrono>
#include <thread>

#include "service/lessons/accounts.h"
#include "service/lessons/lesson_poll.h"
#include "service/pipe/dispatcher.h"
#include "service/pipe/handlers.h"
#include "service/presence/ledger_tick.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/session/session_plan.h"
#include "service/sync/backend_client.h"
#include "service/sync/plan_refresh.h"
#include "shared/time/text.h"

namespace vantoro::service::dispatch {

// The token status is read before the sign-in starts, so the reply tells what the ledger held at
// request time. The backend sign-in runs on a detached thread, and its outcome never reaches this
// reply.
IpcResponse register_account(Context& c, cmd::RegisterAccount request) {
  // The account id names the account's logbook file; decode_jwt_sub lets only the id's own form through.
  auto account = decode_jwt_sub(request.access_token);
  if (!account) return error("Login ohne gültiges Konto");
  ledger_open_logbook(*c.ledger, *account);
  const TokenStatus status = token_status(*c.ledger, *account, request.device_token);
  // Everything the thread needs is captured by value or moved in, since request ends with this
  // call while the detached thread may still run.
  std::thread([system = ledger_sign_in(c.ledger), backend = c.backend,
               sign_in = SignInRequest{*account, std::move(request.access_token),
                                       std::move(request.device_token)}] {
    sign_in_account(*system, backend.config, backend.limits, sign_in);
  }).detach();
  return records::response::Account{status.registered, status.same_token};
}

IpcResponse lesson_join(Context& c, cmd::LessonJoin request) {
  auto token = device_token_for(*c.ledger, request.student);
  if (!token) return error("Gerät für dieses Konto noch nicht angemeldet");
  auto reply = fetch_session_lesson(c.backend, *token, request.session_id, *c.ledger->clock);
  if (!reply) {
    log_error("[lesson] Regeln nicht geholt (" + request.session_id + "): " + reply.message());
    return error(reply.message());
  }
  auto lesson = lesson_from_ref(reply->lesson, reply->ends_at);
  if (!lesson) return error("Lektion ungültig");
  const time::Instant now = clock_now(*c.ledger->clock);
  const std::uint32_t remaining = lesson_timer_seconds(lesson->end, now);
  // A lesson with no time left is refused before the ledger is touched, so it is never joined or
  // switched to.
  if (remaining == 0) return error("session_ended");

  // When the ledger already confirms this lesson, neither auto-join nor switch runs, and the
  // session below is still begun.
  if (!ledger_confirm_lesson(*c.ledger, request.student, lesson->lesson, lesson->end)) {
    if (request.automatic) {
      // A live session has no planned start: it began when the teacher started it, or now.
      const time::Instant start = lesson->start.value_or(
          reply->started_at ? time::parse_timestamp(*reply->started_at).value_or(now) : now);
      if (!ledger_auto_join(*c.ledger, request.student, lesson->lesson, start, lesson->end,
                            reply->class_id)) {
        return error("not_joined");
      }
    } else {
      ledger_switch_lesson(*c.ledger, request.student, lesson->lesson, lesson->start, lesson->end);
    }
  }
  const SessionPlan plan = apply_profile_mode(reply->profile);
  log_info("Lektion " + request.session_id + ": " + plan.mode + " (" + std::to_string(remaining) + "s).");
  records::LessonInfo info;
  info.class_id = reply->class_id;
  info.session_id = reply->lesson.session_id;
  info.starts_at = reply->lesson.scheduled_start_at ? reply->lesson.scheduled_start_at : reply->started_at;
  info.profile = reply->profile;
  (void)begin_session(c.session, {.plan = plan, .timer_seconds = remaining, .lesson = std::move(info)});
  return records::response::Lesson{std::move(reply->profile)};
}

// Takes the lesson from the plan already stored for the student, so neither the backend nor a
// device token is needed; a lesson the plan does not yield gives session_ended.
IpcResponse lesson_join_planned(Context& c, cmd::LessonJoinPlanned request) {
  if (!account_registered(*c.ledger, request.student)) return error("Konto nicht angemeldet");
  auto planned = lesson_timeline(*c.ledger, request.student, request.lesson);
  if (!planned) return error("session_ended");
  const std::uint32_t remaining = lesson_timer_seconds(planned->end, clock_now(*c.ledger->clock));
  ledger_switch_lesson(*c.ledger, request.student, planned->lesson, planned->start, planned->end);
  const SessionPlan plan = apply_profile_mode(planned->profile);
  log_info("Lektion aus dem Plan, von Hand: " + plan.mode + " (" + std::to_string(remaining) + "s).");
  (void)begin_session(c.session,
                      {.plan = plan, .timer_seconds = remaining, .lesson = planned_lesson_info(*planned)});
  // Notified after the ledger switch and the session start, so whatever wakes on it finds both
  // done.
  c.ledger->lesson_poll_wake.notify();
  records::response::Lesson reply;
  reply.profile = std::move(planned->profile);
  return reply;
}

// Replies OK even when no lesson was flagged, and then does nothing else.
IpcResponse lesson_leave(Context& c) {
  if (ledger_flag(*c.ledger)) {
    log_info("Lektion verlassen.");
    ledger_leave_lesson(*c.ledger);
    // A frozen session that the lesson ran over goes on, and with it what the heartbeat reports.
    if (!finish_lesson_session(c.session)) clear_telemetry_context(c.telemetry);
  }
  return success("OK");
}

IpcResponse lesson_decision(Context& c, cmd::LessonDecision request) {
  auto lesson = lesson_from_ref(request.lesson, request.ends_at);
  if (!lesson) return error("Lektion ungültig");
  // Only these two words are accepted. An invalid lesson is refused before the word is checked,
  // and a retraction must still carry one of them.
  const bool known_word = request.decision == "declined" || request.decision == "skipped";
  if (!account_registered(*c.ledger, request.student) || !known_word) return error("Entscheid ungültig");
  if (request.retract) {
    ledger_retract_decision(*c.ledger, request.student, lesson->lesson);
  } else {
    ledger_record_decision(*c.ledger, request.student, lesson->lesson, request.decision, lesson->start,
                           lesson->end);
  }
  return success("OK");
}

IpcResponse get_decisions(Context& c, cmd::GetDecisions request) {
  LessonChoices setting = ledger_auto_join_setting(*c.ledger, request.student);
  records::response::Decisions reply;
  reply.auto_join = std::move(setting.auto_join);
  // Only scheduled lessons are returned; any other kind of skipped lesson is left out of the
  // reply.
  for (const records::Lesson& lesson : setting.skipped) {
    if (const auto* planned = std::get_if<records::ScheduledLesson>(&lesson)) {
      reply.skipped.push_back(records::LessonRef{planned->schedule_id, planned->start, std::nullopt});
    }
  }
  return reply;
}

IpcResponse get_plan(Context& c, cmd::GetPlan request) {
  // Only the desktop app whose SID is bound to the requested student may read the plan; bridge and
  // other peers, and an app without SID, get not_signed_in.
  const auto* app = std::get_if<PipePeer::App>(&c.peer.kind);
  const auto bound = app != nullptr && app->sid ? account_for_sid(*c.ledger, *app->sid) : std::nullopt;
  if (!bound || *bound != request.student) return error("not_signed_in");

  records::response::Plan reply;
  // A failed refresh only fills reply.error and the stored snapshot is still returned. The
  // snapshot is read after a successful store, so it includes the fresh plan.
  if (request.refresh) {
    if (!c.backend.config) {
      reply.error = "Kein Backend eingebaut";
    } else if (auto token = device_token_for(*c.ledger, request.student); !token) {
      reply.error = "Gerät für dieses Konto noch nicht angemeldet";
    } else if (auto client = backend_client_or_default(c.backend.limits.standard); !client) {
      reply.error = client.message();
    } else if (auto fetched = fetch_plan(**client, *c.backend.config, *token, *c.ledger->clock); !fetched) {
      reply.error = fetched.message();
    } else {
      ledger_store_plan(*c.ledger, request.student, *std::move(fetched));
    }
  }
  reply.snapshot = plan_for_student(*c.ledger, request.student);
  return reply;
}

IpcResponse lesson_settings(Context& c, cmd::LessonSettings request) {
  if (!account_registered(*c.ledger, request.student)) return error("Konto nicht angemeldet");
  const auto* app = std::get_if<PipePeer::App>(&c.peer.kind);
  // The account is bound to the caller's SID only when signed_in is given and the peer is the app
  // with a known SID; the settings are stored either way.
  if (request.signed_in && app != nullptr && app->sid) {
    ledger_bind_account(*c.ledger, *app->sid, request.student, *request.signed_in);
  }
  ledger_lesson_settings(*c.ledger, request.student, request.auto_join, request.signed_in);
  return success("OK");
}

}  // namespace vantoro::service::dispatch
