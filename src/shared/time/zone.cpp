#include "shared/time/zone.h"

#include <date/tz.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "shared/time/posix_rule.h"

namespace vantoro::time {

namespace {

// Where the date library finds the operating system's database (USE_OS_TZDB).
constexpr std::string_view kZoneInfoDir = "/usr/share/zoneinfo";
// A file of the zoneinfo folder that is no database entry: the machine's own zone.
constexpr std::string_view kMachineZone = "localtime";
// Every UTC offset the database holds lies within a day; a wall-clock reading therefore
// belongs to instants at most this far from it.
constexpr std::chrono::seconds kOffsetReach{26 * 3600};
// Intervals between two transitions that the search around one wall-clock reading visits.
constexpr int kMaxIntervals = 8;
constexpr std::string_view kTzifMagic = "TZif";
constexpr std::size_t kTzifVersionByte = 4;

// The rule string at the end of a TZif file of version 2 or later, which describes the
// transitions after the last one the file lists.
std::optional<std::string> read_footer(const std::string& name) {
  std::ifstream in(std::string(kZoneInfoDir) + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (data.size() < kTzifVersionByte + 2 || !data.starts_with(kTzifMagic) || data[kTzifVersionByte] < '2' ||
      data.back() != '\n') {
    return std::nullopt;
  }
  const std::size_t open = data.rfind('\n', data.size() - 2);
  if (open == std::string::npos || open + 2 >= data.size()) return std::nullopt;
  return data.substr(open + 1, data.size() - open - 2);
}

// The instant at whole second S plus FRACTION, when it lies in the span.
std::optional<Instant> instant_of(date::sys_seconds s, std::chrono::nanoseconds fraction) {
  const std::optional<Instant> whole = from_unix_seconds(s.time_since_epoch().count());
  if (!whole) return std::nullopt;
  return checked_add(*whole, fraction);
}

}  // namespace

// A zone's transitions. The date library reads only the transitions a TZif file lists (up
// to 2037 in the usual files) and keeps the last offset for ever after; from the last listed
// transition on, the file's rule string decides instead.
struct ZoneRules {
  const date::time_zone* zone = nullptr;
  std::optional<PosixRule> footer;
  date::sys_seconds footer_from{};

  ZoneInterval at(date::sys_seconds t) const {
    if (footer && t >= footer_from) {
      const ZoneInterval i = footer->at(t);
      return ZoneInterval{std::max(i.begin, footer_from), i.end, i.offset};
    }
    const date::sys_info i = zone->get_info(t);
    return ZoneInterval{i.begin, footer ? std::min(i.end, footer_from) : i.end, i.offset};
  }
};

namespace {

std::shared_ptr<const ZoneRules> load_rules(const date::time_zone* zone) {
  auto rules = std::make_shared<ZoneRules>();
  rules->zone = zone;
  if (const std::optional<std::string> text = read_footer(zone->name())) {
    // A rule string that cannot be read leaves the listed transitions alone in charge.
    rules->footer = PosixRule::parse(*text);
    const date::sys_days far{date::year{kLastYear + 1} / 1 / 1};
    if (rules->footer) rules->footer_from = zone->get_info(far).begin;
  }
  return rules;
}

// The database is read-only; each zone's rules are read once and shared.
std::shared_ptr<const ZoneRules> cached_rules(const date::time_zone* zone) {
  static std::mutex mutex;
  static std::map<const date::time_zone*, std::shared_ptr<const ZoneRules>> cache;
  std::lock_guard lock(mutex);
  auto& slot = cache[zone];
  if (!slot) slot = load_rules(zone);
  return slot;
}

}  // namespace

Result<TimeZone> TimeZone::find(std::string_view name) {
  const auto refused = [&] { return make_error("failed to parse timezone: '" + std::string(name) + "'"); };
  if (name == kMachineZone) return refused();
  const date::time_zone* zone = nullptr;
  try {
    zone = date::locate_zone(name);
  } catch (const std::exception&) {
    return refused();
  }
  return TimeZone(std::string(name), cached_rules(zone));
}

std::chrono::seconds TimeZone::offset_at(Instant t) const {
  if (!rules_) return std::chrono::seconds{0};
  return rules_->at(std::chrono::floor<std::chrono::seconds>(t)).offset;
}

Date TimeZone::local_date(Instant t) const { return Date{std::chrono::floor<date::days>(t + offset_at(t))}; }

LocalInstants TimeZone::instants_of(const LocalDateTime& local) const {
  LocalInstants result;
  // The wall-clock reading as whole seconds plus a fraction; a leap second counts as the
  // first second of the next minute.
  const std::int64_t day = date::sys_days{local.date}.time_since_epoch().count();
  const std::int64_t wall_seconds =
      day * kSecondsPerDay + local.time.seconds + local.time.nanos / kNanosPerSecond;
  const std::chrono::nanoseconds fraction{local.time.nanos % kNanosPerSecond};
  const std::int64_t span_seconds = to_unix_seconds(kLatestInstant) + kOffsetReach.count();
  if (wall_seconds > span_seconds || wall_seconds < -span_seconds) return result;

  const date::sys_seconds wall{std::chrono::seconds{wall_seconds}};
  if (!rules_) {
    if (const std::optional<Instant> t = instant_of(wall, fraction)) {
      result.count = 1;
      result.first = *t;
    }
    return result;
  }
  date::sys_seconds probe = wall - kOffsetReach;
  std::optional<ZoneInterval> previous;
  for (int i = 0; i < kMaxIntervals; ++i) {
    const ZoneInterval iv = rules_->at(probe);
    const date::sys_seconds candidate = wall - iv.offset;
    if (candidate >= iv.begin && candidate < iv.end) {
      const std::optional<Instant> t = instant_of(candidate, fraction);
      // Intervals that touch with equal offsets may both hold the same instant.
      const bool seen = result.count == 1 && result.first == t;
      if (t && !seen && result.count < 2) {
        (result.count == 0 ? result.first : result.second) = *t;
        ++result.count;
      }
    }
    if (previous && previous->end == iv.begin && iv.offset > previous->offset) {
      // The clocks jumped forward at iv.begin: readings from the old offset's view of that
      // moment up to the new one's never occur.
      if (wall >= iv.begin + previous->offset && wall < iv.begin + iv.offset) {
        result.offset_before_gap = previous->offset;
      }
    }
    if (iv.end > wall + kOffsetReach || iv.end <= probe) break;
    probe = iv.end;
    previous = iv;
  }
  if (result.count > 0) result.offset_before_gap.reset();
  return result;
}

}  // namespace vantoro::time
