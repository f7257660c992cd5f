/*
 * Teaches the shared JSON reader the forms of the lesson types that scenarios use: a name list for
 * each of the three enums and a field table for each struct. Each Record binds JSON keys to
 * members and gives a description for type errors, in the way "expected struct Current" appears in
 * the scenario test. A key missing from a table is refused with its name, as the test's "frm" gap
 * and "is_lockd" runtime cases show. Renaming a key here changes what scenario files must say.
 */
#pragma once

#include <array>
#include <string_view>
#include <tuple>

#include "service/lessons/auto_join.h"
#include "service/lessons/device_event.h"
#include "service/lessons/lesson_state.h"
#include "service/lessons/participation.h"
#include "shared/json/json.h"
#include "shared/records/time_codec.h"

// The JSON forms of the lesson steps' arguments and results, as scenarios write them. The runtime state
// has a form here only for scenarios: the service never writes it.
namespace vantoro::json {

template <>
struct ValueEnum<service::DeviceEvent> {
  // The strings a scenario writes for a device event. The malformed-scenario test expects a
  // refused event to list them in exactly this order, so renaming or reordering one changes that
  // message.
  static constexpr std::array<std::string_view, 9> names = {"SessionLock",   "SessionUnlock", "DisplayOff",
                                                            "DisplayOn",     "Suspend",       "Resume",
                                                            "SessionLogoff", "SessionLogon",  "Shutdown"};
};

template <>
struct ValueEnum<service::GapCause> {
  static constexpr std::array<std::string_view, 3> names = {"NotRunning", "Explained", "Unexplained"};
};

template <>
struct ValueEnum<service::ProtectionStatus::App> {
  // These names are lower-case, unlike those of the other two enums, so scenarios write "running",
  // not "Running".
  static constexpr std::array<std::string_view, 3> names = {"running", "unresponsive", "closed"};
};

template <>
struct Record<service::Gap> {
  using T = service::Gap;
  // Appears in the reader's type errors when a value of the wrong kind stands where a Gap is
  // expected.
  static constexpr std::string_view description = "struct Gap";
  static constexpr auto fields = std::tuple{
      field("cause", &T::cause),
      field("reason", &T::reason, with_default),
      field("from", &T::from),
      field("to", &T::to),
  };
};

template <>
struct Record<service::IdlePhase> {
  using T = service::IdlePhase;
  static constexpr std::string_view description = "struct IdlePhase";
  static constexpr auto fields = std::tuple{
      field("reason", &T::reason),
      field("from", &T::from),
      field("to", &T::to),
  };
};

template <>
struct Record<service::LessonRuntime> {
  using T = service::LessonRuntime;
  static constexpr std::string_view description = "struct LessonRuntime";
  // Each key equals its member's name, so a scenario's "runtime" object and the final "# runtime"
  // block spell these flags the same way. An unknown key such as "is_lockd" is refused by name,
  // under the field "runtime".
  static constexpr auto fields = std::tuple{
      field("replay_gap", &T::replay_gap),
      field("idle_since", &T::idle_since),
      field("idle_reason", &T::idle_reason, with_default),
      field("last_idle", &T::last_idle),
      field("lapses", &T::lapses, with_default),
      field("is_locked", &T::is_locked, with_default),
      field("is_signed_out", &T::is_signed_out, with_default),
      field("is_display_off", &T::is_display_off, with_default),
      field("is_suspended", &T::is_suspended, with_default),
      field("is_shutting_down", &T::is_shutting_down, with_default),
      field("app_grace", &T::app_grace, with_default),
  };
};

template <>
struct Record<service::LessonOccurrence> {
  using T = service::LessonOccurrence;
  static constexpr std::string_view description = "struct LessonOccurrence";
  static constexpr auto fields = std::tuple{
      field("class_id", &T::class_id),
      field("lesson", &T::lesson),
      field("profile", &T::profile, with_default),
      field("start", &T::start),
      field("end", &T::end),
  };
};

template <>
struct Record<service::ProtectionStatus> {
  using T = service::ProtectionStatus;
  static constexpr std::string_view description = "struct ProtectionStatus";
  // The key "since" binds to the member unresponsive_since, so scenarios must write "since" and
  // not the member's name.
  static constexpr auto fields = std::tuple{
      field("app", &T::app, with_default),
      field("since", &T::unresponsive_since, with_default),
      field("browser_gap", &T::browser_gap, with_default),
  };
};

template <>
struct Record<service::CurrentLessonSummary> {
  using T = service::CurrentLessonSummary;
  static constexpr std::string_view description = "struct CurrentLessonSummary";
  // The key "auto" binds to the member automatic, matching the "auto" argument in the scenario
  // format's step example.
  static constexpr auto fields = std::tuple{
      field("student", &T::student),
      field("lesson", &T::lesson),
      field("ends_at", &T::ends_at),
      field("auto", &T::automatic),
  };
};

template <>
struct Record<service::LessonChoices> {
  using T = service::LessonChoices;
  static constexpr std::string_view description = "struct LessonChoices";
  static constexpr auto fields = std::tuple{
      field("auto_join", &T::auto_join),
      field("skipped", &T::skipped),
  };
};

}  // namespace vantoro::json
