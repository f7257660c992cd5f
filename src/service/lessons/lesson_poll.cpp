/*
 * Polls the backend for the state of the current lesson and keeps the local session in step with
 * it. run_lesson_poll waits, then calls check_lesson_status, whose return value is the next wait:
 * the full period after success or a settled outcome, the shorter retry after other errors. A
 * successful reply is parsed by parse_lesson_reply, turned into times by lesson_from_ref,
 * confirmed through the system, and then begins a session limited to the lesson's remaining time.
 */
#include "service/lessons/lesson_poll.h"

#include <algorithm>

#include "service/lessons/lesson_time.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/session/session_plan.h"
#include "shared/time/text.h"

namespace vantoro::service {
namespace {

std::optional<std::string> optional_text(const json::Value& reply, std::string_view key) {
  const json::Value* member = reply.find(key);
  if (member == nullptr || member->as_string() == nullptr) return std::nullopt;
  return *member->as_string();
}

// The error texts after which the next check waits the whole period.
bool waits_whole_period(std::string_view error) {
  // Any other error is tried again after the shorter retry interval.
  return error == "invalid_device" || error == "not_participant";
}

void apply_reply(LessonPollSystem& system, SharedSessionState& session, const CurrentLessonSummary& summary,
                 LessonReply reply) {
  const auto times = lesson_from_ref(reply.lesson, reply.ends_at);
  if (!times) return;
  const std::int64_t remaining = whole_seconds_between(system.clock_now(), times->end);
  // A lesson already over by the clock starts no session.
  if (remaining <= 0) return;
  // The student may have left or switched while the request ran.
  if (!system.confirm_lesson(summary.student, summary.lesson, times->end)) return;
  records::LessonInfo info;
  info.session_id = reply.lesson.session_id;
  info.class_id = std::move(reply.class_id);
  // A scheduled lesson is dated by its planned start, an ad hoc one by when it started.
  info.starts_at = reply.lesson.scheduled_start_at ? reply.lesson.scheduled_start_at : reply.started_at;
  info.profile = reply.profile;
  (void)begin_session(
      session,
      {.plan = apply_profile_mode(reply.profile),
       .timer_seconds = static_cast<std::uint32_t>(std::min<std::int64_t>(remaining, kMaxSessionSeconds)),
       .lesson = std::move(info)});
}

}  // namespace

Result<LessonReply> parse_lesson_reply(const json::Value& reply) {
  const json::Value* ok = reply.find("ok");
  // Only a literal JSON true counts as success; a missing "ok", false or the string "true" falls
  // here, with the reply's "error" string or "unknown" as the message.
  if (ok == nullptr || *ok != json::Value(true)) {
    const json::Value* error = reply.find("error");
    if (error != nullptr && error->as_string() != nullptr) return make_error(*error->as_string());
    return make_error("unknown");
  }
  LessonReply out;
  out.lesson.schedule_id = optional_text(reply, "schedule_id");
  out.lesson.scheduled_start_at = optional_text(reply, "scheduled_start_at");
  out.lesson.session_id = optional_text(reply, "session_id");
  auto ends_at = optional_text(reply, "ends_at");
  // ends_at and an object profile are required; every other field may be missing or non-string and
  // is left empty.
  if (!ends_at) return make_error(std::string(kLessonWithoutEnd));
  out.ends_at = *std::move(ends_at);
  out.class_id = optional_text(reply, "class_id");
  out.started_at = optional_text(reply, "started_at");
  const json::Value* profile = reply.find("profile");
  if (profile == nullptr || profile->as_object() == nullptr)
    return make_error(std::string(kLessonWithoutProfile));
  out.profile = *profile;
  return out;
}

std::optional<LessonTimes> lesson_from_ref(const records::LessonRef& ref, std::string_view end_text) {
  auto end = time::parse_timestamp(end_text);
  if (!end) return std::nullopt;
  // A scheduled lesson needs both ids and a parsable start, which is re-formatted with
  // format_time_text rather than kept as received; if the start fails to parse, a session id still
  // gives an ad hoc lesson.
  if (ref.schedule_id && ref.scheduled_start_at) {
    if (auto start = time::parse_timestamp(*ref.scheduled_start_at)) {
      return LessonTimes{records::ScheduledLesson{*ref.schedule_id, time::format_time_text(*start)}, *start,
                         *end};
    }
  }
  if (ref.session_id) return LessonTimes{records::AdhocLesson{*ref.session_id}, std::nullopt, *end};
  return std::nullopt;
}

std::chrono::milliseconds check_lesson_status(LessonPollSystem& system, SharedSessionState& session,
                                              const LessonPollSettings& settings) {
  const auto summary = system.current_lesson();
  if (!summary) return settings.period;
  const auto token = system.device_token_for(summary->student);
  if (!token) return settings.period;
  auto reply = system.ask_backend(*token, summary->lesson);
  if (reply) {
    apply_reply(system, session, *summary, *std::move(reply));
    return settings.period;
  }
  const std::string& error = reply.message();
  if (error == "session_ended") {
    if (system.end_by_teacher(summary->student, summary->lesson)) {
      log_info("Lektion von der Lehrperson beendet.");
      (void)finish_lesson_session(session);
    }
    return settings.period;
  }
  // A lesson not started yet is asked again after the retry interval, without logging.
  if (error == "not_started") return settings.retry;
  log_error("[lesson] Stand nicht geholt: " + error);
  return waits_whole_period(error) ? settings.period : settings.retry;
}

void run_lesson_poll(LessonPollSystem& system, SharedSessionState& session,
                     const LessonPollSettings& settings) {
  std::chrono::milliseconds wait = settings.period;
  while (system.wait(wait) != TaskWaitEnd::Stop) wait = check_lesson_status(system, session, settings);
}

}  // namespace vantoro::service
