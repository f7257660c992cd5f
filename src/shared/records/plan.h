#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/time/civil.h"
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
  time::Date starts_on;
  time::Date ends_on;

  bool operator==(const Pause&) const = default;
};

}  // namespace vantoro::records
