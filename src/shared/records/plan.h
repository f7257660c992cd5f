#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/json/json.h"
#include "shared/records/profile.h"
#include "shared/records/time_codec.h"
#include "shared/result.h"
#include "shared/time/civil.h"
#include "shared/time/instant.h"
#include "shared/time/zone.h"

namespace vantoro::records {

// A class the student belongs to.
struct Class {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  std::string teacher;
  std::uint64_t schedule_version = 0;

  bool operator==(const Class&) const = default;
};

// One weekly lesson slot of a class, in its own time zone.
struct Rule {
  std::string id;
  std::string class_id;
  std::string profile_id;
  // ISO weekday, 1 = Monday to 7 = Sunday; other values are refused by validation.
  std::uint32_t day = 0;
  time::TimeOfDay start_time;
  time::TimeOfDay end_time;
  time::TimeZone timezone;

  bool operator==(const Rule&) const = default;
};

// The dates starts_on through ends_on, both included, on which a class has no lessons.
struct Pause {
  std::string class_id;
  time::Date starts_on{};
  time::Date ends_on{};

  bool operator==(const Pause&) const = default;
};

// One account's plan: its profiles, classes, weekly rules, the teachers' profiles and the
// pauses. Lists keep the order they were read in.
struct StudentSnapshot {
  // Only version 1 passes validation.
  std::uint32_t schema_version = 0;
  time::Instant generated_at{};
  std::vector<Profile> student_profiles;
  std::vector<Class> classes;
  std::vector<Rule> schedules;
  std::vector<Profile> teacher_profiles;
  std::vector<Pause> pauses;

  bool operator==(const StudentSnapshot&) const = default;
};

}  // namespace vantoro::records

template <>
struct vantoro::json::Record<vantoro::records::StudentSnapshot> {
  using T = vantoro::records::StudentSnapshot;
  static constexpr std::string_view description = "struct StudentSnapshot";
  static constexpr auto fields = std::tuple{
      field("schema_version", &T::schema_version),
      field("generated_at", &T::generated_at),
      field("student_profiles", &T::student_profiles),
      field("classes", &T::classes),
      field("schedules", &T::schedules),
      field("teacher_profiles", &T::teacher_profiles),
      field("pauses", &T::pauses),
  };
};

template <>
struct vantoro::json::Record<vantoro::records::Class> {
  using T = vantoro::records::Class;
  static constexpr std::string_view description = "struct Class";
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("name", &T::name),
      field("color", &T::color),
      field("teacher", &T::teacher),
      field("schedule_version", &T::schedule_version),
  };
};

template <>
struct vantoro::json::Record<vantoro::records::Rule> {
  using T = vantoro::records::Rule;
  static constexpr std::string_view description = "struct Rule";
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("class_id", &T::class_id),
      field("profile_id", &T::profile_id),
      field("day", &T::day),
      field("start_time", &T::start_time),
      field("end_time", &T::end_time),
      field("timezone", &T::timezone),
  };
};

template <>
struct vantoro::json::Record<vantoro::records::Pause> {
  using T = vantoro::records::Pause;
  static constexpr std::string_view description = "struct Pause";
  static constexpr auto fields = std::tuple{
      field("class_id", &T::class_id),
      field("starts_on", &T::starts_on),
      field("ends_on", &T::ends_on),
  };
};
