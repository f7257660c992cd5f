#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/json/json.h"
#include "shared/records/time_codec.h"
#include "shared/result.h"
#include "shared/time/instant.h"

// The presence ledger's records: lessons.json (`Saved`) and the facts of the logbooks.
namespace vantoro::records {

// A planned lesson: its weekly rule and its start as time text.
struct ScheduledLesson {
  std::string schedule_id;
  std::string start;

  bool operator==(const ScheduledLesson&) const = default;
};

// An ad-hoc lesson: the teacher's live session.
struct AdhocLesson {
  std::string session_id;

  bool operator==(const AdhocLesson&) const = default;
};

// The ledger's lesson identity, written untagged (the bare members of its form).
using Lesson = std::variant<ScheduledLesson, AdhocLesson>;

enum class FactKind : std::uint8_t { Participation, Decision, DeviceIdle, ProtectionOff, NoRecord };

// One presence fact. Times are time texts, compared as text; `to` is absent while it is open. A
// logbook line leaves `lesson`, `reason` and `end_reason` out when absent and writes `to` as null.
struct Fact {
  static constexpr std::string_view wire_name = "fact";  // as a logbook entry
  std::string id;
  std::optional<Lesson> lesson;
  FactKind kind = FactKind::Participation;
  std::optional<std::string> reason;
  std::string from;
  std::optional<std::string> to;
  std::optional<std::string> end_reason;

  bool operator==(const Fact&) const = default;
};

// The participation that runs now.
struct Current {
  std::string student;
  Fact fact;
  time::Instant ends_at{};
  // The open "device_idle" fact within this participation.
  std::optional<Fact> idle;
  // The open "protection_off" facts, at most one per reason.
  std::vector<Fact> off;

  bool operator==(const Current&) const = default;
};

// A decision that stands for one lesson of one student, until the lesson's end.
struct Decision {
  std::string student;
  Fact fact;
  time::Instant ends_at{};

  bool operator==(const Decision&) const = default;
};

// A lesson a student has joined or decided on, kept until its end.
struct Known {
  std::string student;
  Lesson lesson;
  time::Instant ends_at{};
  // When the student left it: only a join by hand clears it, a retracted decision does not.
  std::optional<time::Instant> left;

  bool operator==(const Known&) const = default;
};

// The device's idle state while it lasts.
struct Idle {
  time::Instant since{};
  std::string reason;

  bool operator==(const Idle&) const = default;
};

// The service's last alive mark.
struct Alive {
  time::Instant at{};
  // BootId as decimal text, empty when it cannot be read.
  std::string boot;
  // Milliseconds since the system started.
  std::optional<std::uint64_t> mono;

  bool operator==(const Alive&) const = default;
};

// The root of lessons.json (compact, one line). Every field has a default, so {} is the empty state.
struct Saved {
  std::optional<Current> current;
  std::vector<Decision> decisions;
  // Lesson settings per account id, kept as given and written in byte order of the keys.
  std::map<std::string, json::Value, std::less<>> settings;
  std::vector<Known> known;
  std::optional<Idle> idle;
  std::optional<Alive> alive;
  std::optional<time::Instant> stopped;
  std::optional<time::Instant> scheduled;

  bool operator==(const Saved&) const = default;
};

}  // namespace vantoro::records

namespace vantoro::json {

template <>
struct ValueEnum<records::FactKind> {
  static constexpr std::array<std::string_view, 5> names = {"participation", "decision", "device_idle",
                                                            "protection_off", "no_record"};
};

// Untagged: an object with string members schedule_id and start is a planned lesson, else one with
// a string session_id is an ad-hoc lesson; other members are ignored, and nothing else matches.
template <>
struct Codec<records::Lesson> {
  static bool read(Reader& r, records::Lesson& out);
  static bool from_value(const Value& v, records::Lesson& out, std::string& error);
  template <class Sink>
  static void write(Sink& s, const records::Lesson& v) {
    s.begin_object();
    if (const auto* planned = std::get_if<records::ScheduledLesson>(&v)) {
      s.key("schedule_id");
      s.string(planned->schedule_id);
      s.key("start");
      s.string(planned->start);
    } else {
      s.key("session_id");
      s.string(std::get<records::AdhocLesson>(v).session_id);
    }
    s.end_object();
  }
};

template <>
struct Record<records::Fact> {
  using T = records::Fact;
  static constexpr std::string_view description = "struct Fact";
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("lesson", &T::lesson, omit_when_absent),
      field("kind", &T::kind),
      field("reason", &T::reason, omit_when_absent),
      field("from", &T::from),
      field("to", &T::to),
      field("end_reason", &T::end_reason, omit_when_absent),
  };
};

template <>
struct Record<records::Current> {
  using T = records::Current;
  static constexpr std::string_view description = "struct Current";
  static constexpr auto fields = std::tuple{
      field("student", &T::student),       field("fact", &T::fact),
      field("ends_at", &T::ends_at),       field("idle", &T::idle),
      field("off", &T::off, with_default),
  };
};

template <>
struct Record<records::Decision> {
  using T = records::Decision;
  static constexpr std::string_view description = "struct Decision";
  static constexpr auto fields = std::tuple{
      field("student", &T::student),
      field("fact", &T::fact),
      field("ends_at", &T::ends_at),
  };
};

template <>
struct Record<records::Known> {
  using T = records::Known;
  static constexpr std::string_view description = "struct Known";
  static constexpr auto fields = std::tuple{
      field("student", &T::student),
      field("lesson", &T::lesson),
      field("ends_at", &T::ends_at),
      // Added later: left out when absent, so files without it read as before.
      field("left", &T::left, with_default | omit_when_absent),
  };
};

template <>
struct Record<records::Idle> {
  using T = records::Idle;
  static constexpr std::string_view description = "struct Idle";
  static constexpr auto fields = std::tuple{
      field("since", &T::since),
      field("reason", &T::reason),
  };
};

template <>
struct Record<records::Alive> {
  using T = records::Alive;
  static constexpr std::string_view description = "struct Alive";
  static constexpr auto fields = std::tuple{
      field("at", &T::at),
      field("boot", &T::boot),
      field("mono", &T::mono, with_default),
  };
};

template <>
struct Record<records::Saved> {
  using T = records::Saved;
  static constexpr std::string_view description = "struct Saved";
  // `current` needs its element in the array form (null allowed); the others may be left off.
  static constexpr auto fields = std::tuple{
      field("current", &T::current),
      field("decisions", &T::decisions, with_default),
      field("settings", &T::settings, with_default),
      field("known", &T::known, with_default),
      field("idle", &T::idle, with_default),
      field("alive", &T::alive, with_default),
      field("stopped", &T::stopped, with_default),
      field("scheduled", &T::scheduled, with_default),
  };
};

}  // namespace vantoro::json
