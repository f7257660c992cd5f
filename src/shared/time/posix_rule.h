#pragma once

#include <date/date.h>

#include <chrono>
#include <optional>
#include <string_view>

namespace vantoro::time {

// A span between two transitions of a zone and the UTC offset in force during it.
struct ZoneInterval {
  date::sys_seconds begin;
  date::sys_seconds end;
  std::chrono::seconds offset;
};

// The rule string that ends a zoneinfo file ("CET-1CEST,M3.5.0,M10.5.0/3"): a standard time,
// optionally a daylight-saving time and the two yearly rules that switch between them. It
// describes the zone after the last transition the file lists.
class PosixRule {
 public:
  // Nothing when TEXT is not such a rule string.
  static std::optional<PosixRule> parse(std::string_view text);

  // The interval that holds T.
  ZoneInterval at(date::sys_seconds t) const;

  // How a yearly switch names its day: "Jn" (1 to 365, February 29 never counted), "n" (0 to
  // 365, counted), "Mm.w.d" (weekday d of week w of month m, week 5 the last).
  struct Switch {
    enum class Kind { kJulian, kZeroBased, kMonthWeekDay } kind = Kind::kMonthWeekDay;
    int day = 0;
    unsigned month = 0;
    unsigned week = 0;
    unsigned weekday = 0;
    // Wall-clock time of the switch; may be negative or beyond 24 hours.
    std::chrono::seconds time{7200};
  };

 private:
  // The instants of the year's two switches.
  date::sys_seconds switch_instant(const Switch& s, date::year y, std::chrono::seconds offset_before) const;

  std::chrono::seconds standard_{0};
  std::optional<std::chrono::seconds> daylight_;
  Switch start_;
  Switch end_;
};

}  // namespace vantoro::time
