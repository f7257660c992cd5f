/*
 * Parses the POSIX TZ rule at the end of a zoneinfo file and finds the interval holding a given
 * second. RuleScanner reads the text by index, each reader returning false on the first mismatch;
 * parse chains these readers for the standard name and offset, then optionally the daylight name,
 * offset and two switches. at() computes the six switch instants of the years around T, sorts and
 * thins them, and takes the two that enclose T.
 */
#include "shared/time/posix_rule.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace vantoro::time {

namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

constexpr int kMaxOffsetHours = 24;
// Switch times may reach into the following week (an extension of POSIX that zoneinfo uses).
constexpr int kMaxSwitchHours = 167;
constexpr int kMaxJulianDay = 365;
constexpr unsigned kLastWeek = 5;
constexpr unsigned kMaxWeekday = 6;
constexpr unsigned kMaxMonth = 12;
constexpr seconds kDefaultSave = hours{1};

class RuleScanner {
 public:
  explicit RuleScanner(std::string_view text) : s_(text) {}

  bool done() const { return i_ == s_.size(); }
  bool take(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool at_digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }

  // An abbreviation: letters, or anything but ">" between "<" and ">".
  bool name() {
    if (take('<')) {
      const std::size_t close = s_.find('>', i_);
      // A quoted name needs a closing ">" and at least one character, so "<+01" and "<>1" fail.
      if (close == std::string_view::npos || close == i_) return false;
      i_ = close + 1;
      return true;
    }
    const std::size_t start = i_;
    while (i_ < s_.size() && ((s_[i_] >= 'A' && s_[i_] <= 'Z') || (s_[i_] >= 'a' && s_[i_] <= 'z'))) ++i_;
    return i_ > start;
  }

  // Returns false as soon as the value passes MAX, so long digit runs cannot overflow: with MAX
  // 24, "25" fails on its second digit.
  bool number(int max, int& out) {
    if (!at_digit()) return false;
    out = 0;
    while (at_digit()) {
      out = out * 10 + (s_[i_++] - '0');
      if (out > max) return false;
    }
    return true;
  }

  // [+-]hh[:mm[:ss]]
  bool clock(int max_hours, seconds& out) {
    const bool negative = take('-');
    if (!negative) take('+');
    int h = 0, m = 0, sec = 0;
    if (!number(max_hours, h)) return false;
    // A colon must be followed by minutes, and a second colon by seconds, or the whole clock is
    // refused.
    if (take(':') && (!number(59, m) || (take(':') && !number(59, sec)))) return false;
    // For "-5:45" the sum is 5 h 45 min, negated here to -20700 s; parse negates it again to
    // +20700.
    out = hours{h} + minutes{m} + seconds{sec};
    if (negative) out = -out;
    return true;
  }

  bool switch_rule(PosixRule::Switch& out) {
    using Kind = PosixRule::Switch::Kind;
    int n = 0;
    if (take('J')) {
      out.kind = Kind::kJulian;
      if (!number(kMaxJulianDay, n) || n < 1) return false;
      out.day = n;
    } else if (take('M')) {
      out.kind = Kind::kMonthWeekDay;
      int m = 0, w = 0, d = 0;
      if (!number(kMaxMonth, m) || m < 1 || !take('.') || !number(kLastWeek, w) || w < 1 || !take('.') ||
          !number(kMaxWeekday, d)) {
        return false;
      }
      out.month = static_cast<unsigned>(m);
      out.week = static_cast<unsigned>(w);
      out.weekday = static_cast<unsigned>(d);
    } else {
      out.kind = Kind::kZeroBased;
      if (!number(kMaxJulianDay, n)) return false;
      out.day = n;
    }
    // Without "/time" the switch keeps its default time of 7200 s, 02:00.
    return !take('/') || clock(kMaxSwitchHours, out.time);
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

date::sys_days switch_day(const PosixRule::Switch& s, date::year y) {
  using Kind = PosixRule::Switch::Kind;
  const date::sys_days new_year{y / 1 / 1};
  switch (s.kind) {
    case Kind::kJulian: {
      // February 29 is never counted: from March on, a leap year is one day further.
      const int leap_shift = y.is_leap() && s.day >= 60 ? 1 : 0;
      // J60 gives March 1 either way: offset 59 in a common year, 60 in a leap year, skipping
      // February 29.
      return new_year + date::days{s.day - 1 + leap_shift};
    }
    case Kind::kZeroBased:
      return new_year + date::days{s.day};
    case Kind::kMonthWeekDay:
      break;
  }
  const date::month m{s.month};
  const date::weekday wd{s.weekday};
  // Otherwise the week-th such weekday: M3.5.0 is the last Sunday of March, M4.1.0 the first
  // Sunday of April.
  if (s.week == kLastWeek) return date::sys_days{date::year_month_weekday_last{y, m, date::weekday_last{wd}}};
  return date::sys_days{date::year_month_weekday{y, m, wd[s.week]}};
}

struct Transition {
  date::sys_seconds at;
  seconds offset;
};

}  // namespace

std::optional<PosixRule> PosixRule::parse(std::string_view text) {
  RuleScanner s(text);
  PosixRule rule;
  seconds west{0};
  if (!s.name() || !s.clock(kMaxOffsetHours, west)) return std::nullopt;
  // POSIX counts offsets westward; UTC offsets count eastward.
  rule.standard_ = -west;
  if (s.done()) return rule;
  if (!s.name()) return std::nullopt;
  rule.daylight_ = rule.standard_ + kDefaultSave;
  // A daylight offset is read only when something other than a comma follows the name; either way
  // the switches must follow, so "CET-1CEST" is refused.
  if (!s.done() && !s.take(',')) {
    if (!s.clock(kMaxOffsetHours, west)) return std::nullopt;
    rule.daylight_ = -west;
    if (s.done()) return std::nullopt;
    if (!s.take(',')) return std::nullopt;
  } else if (s.done()) {
    return std::nullopt;
  }
  // Both switches are required and nothing may follow them.
  if (!s.switch_rule(rule.start_) || !s.take(',') || !s.switch_rule(rule.end_) || !s.done())
    return std::nullopt;
  return rule;
}

date::sys_seconds PosixRule::switch_instant(const Switch& s, date::year y, seconds offset_before) const {
  // The switch time is wall-clock time in the offset before it, so that offset is subtracted:
  // CET's M3.5.0 in 2040 is March 25, 02:00 at +1 h, which is 01:00Z.
  return date::sys_seconds{switch_day(s, y)} + s.time - offset_before;
}

ZoneInterval PosixRule::at(date::sys_seconds t) const {
  if (!daylight_) return ZoneInterval{date::sys_seconds::min(), date::sys_seconds::max(), standard_};
  const date::year y = date::year_month_day{std::chrono::floor<date::days>(t)}.year();
  // The switches of the year before, the year itself and the year after surround T.
  std::array<Transition, 6> all{};
  std::size_t n = 0;
  // Start switches enter daylight time and are reckoned from standard time; end switches do the
  // reverse.
  for (date::year year = y - date::years{1}; year <= y + date::years{1}; ++year) {
    all[n++] = Transition{switch_instant(start_, year, standard_), *daylight_};
    all[n++] = Transition{switch_instant(end_, year, *daylight_), standard_};
  }
  // Stable sorting keeps equal instants in the order they were added, so the pruning below keeps
  // the one added last.
  std::stable_sort(all.begin(), all.end(),
                   [](const Transition& a, const Transition& b) { return a.at < b.at; });
  // Keep one transition per instant (the last one) and only those that change the offset, so
  // a rule that keeps daylight-saving time all year gives no empty intervals.
  std::array<Transition, 6> kept{};
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 1 < n && all[i + 1].at == all[i].at) continue;
    if (k > 0 && kept[k - 1].offset == all[i].offset) continue;
    kept[k++] = all[i];
  }
  ZoneInterval result{date::sys_seconds::min(), date::sys_seconds::max(), standard_};
  for (std::size_t i = 0; i < k; ++i) {
    if (kept[i].at <= t) {
      result.begin = kept[i].at;
      result.offset = kept[i].offset;
    } else {
      // When T precedes every kept transition, the offset before the first one is the other of the
      // two offsets; when T follows them all, end stays at max.
      if (i == 0) result.offset = kept[0].offset == standard_ ? *daylight_ : standard_;
      result.end = kept[i].at;
      break;
    }
  }
  return result;
}

}  // namespace vantoro::time
