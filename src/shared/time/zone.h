#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared/result.h"
#include "shared/time/civil.h"
#include "shared/time/instant.h"

namespace vantoro::time {

struct ZoneRules;

// The instants at which a zone's wall clock shows one local date and time.
struct LocalInstants {
  // 0, 1 or 2: two in the hour that repeats when the clocks go back.
  int count = 0;
  // Earlier first; meaningful up to COUNT.
  Instant first{};
  Instant second{};
  // With no instant: the UTC offset in force just before the gap that holds the local time,
  // when the database gives the gap's beginning.
  std::optional<std::chrono::seconds> offset_before_gap;
};

// One zone or link of the IANA time-zone database (the operating system's copy), held under
// the name it was found by. A default-constructed zone is UTC.
class TimeZone {
 public:
  TimeZone() = default;

  // NAME spelled exactly as the database spells it, letter case included. Anything else is
  // refused with "failed to parse timezone: '<name>'".
  static Result<TimeZone> find(std::string_view name);

  const std::string& name() const { return name_; }

  // The UTC offset in force at T.
  std::chrono::seconds offset_at(Instant t) const;

  // The calendar date of T on this zone's wall clock.
  Date local_date(Instant t) const;

  // Which instants have this local date and time; instants outside the representable span
  // are left out.
  LocalInstants instants_of(const LocalDateTime& local) const;

  bool operator==(const TimeZone& other) const { return name_ == other.name_; }

 private:
  TimeZone(std::string name, std::shared_ptr<const ZoneRules> rules)
      : name_(std::move(name)), rules_(std::move(rules)) {}

  std::string name_ = "UTC";
  // Null for the default UTC zone.
  std::shared_ptr<const ZoneRules> rules_;
};

}  // namespace vantoro::time
