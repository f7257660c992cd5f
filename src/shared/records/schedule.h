#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shared/json/json.h"
#include "shared/records/plan.h"
#include "shared/result.h"
#include "shared/time/instant.h"
#include "shared/time/zone.h"

namespace vantoro::records {

inline constexpr std::string_view kUnsupportedSnapshotVersion = "Unsupported snapshot version";
inline constexpr std::string_view kInvalidScheduleData = "Invalid schedule data";
inline constexpr std::string_view kInvalidCalendarRange = "Invalid calendar range";
inline constexpr std::string_view kInvalidWeekday = "Invalid weekday";
inline constexpr std::string_view kDateOutOfRange = "Date out of range";
inline constexpr std::string_view kUnknownTimezoneGap = "Unknown timezone gap";
inline constexpr std::string_view kTimezoneGapOutOfRange = "Timezone gap out of range";
inline constexpr std::string_view kTimestampOutOfRange = "Timestamp out of range";

// The only plan version this program understands.
inline constexpr std::uint32_t kSnapshotSchemaVersion = 1;
// The longest window schedule_occurrences expands.
inline constexpr std::chrono::seconds kMaxScheduleWindow{31 * 86'400};

// One dated lesson of a weekly rule; starts_at and ends_at are UTC texts with six fraction
// digits, so comparing them byte by byte orders them in time.
struct ScheduleOccurrence {
  std::string schedule_id;
  std::string class_id;
  std::string profile_id;
  std::string starts_at;
  std::string ends_at;

  bool operator==(const ScheduleOccurrence&) const = default;
};

// validate_schedule over the snapshot's version, classes, rules and pauses.
Status validate_snapshot(const StudentSnapshot& snapshot);

// The snapshot's version, then every rule (weekday 1 to 7, start before end, known class),
// then every pause (start not after end, known class); the first failure decides.
Status validate_schedule(std::uint32_t schema_version, const std::vector<Class>& classes,
                         const std::vector<Rule>& rules, const std::vector<Pause>& pauses);

// The lessons of RULES that start in [from, to), a window of at most 31 days, leaving out
// the dates their class pauses; sorted by start, then schedule id, otherwise in rule order.
Result<std::vector<ScheduleOccurrence>> schedule_occurrences(const std::vector<Rule>& rules,
                                                             const std::vector<Pause>& pauses,
                                                             time::Instant from, time::Instant to);

// The instant of a local date and time in ZONE: the later one when the time occurs twice,
// and in a gap the time read with the offset in force before the gap.
Result<time::Instant> local_rule_instant(const time::TimeZone& zone, const time::LocalDateTime& local);

}  // namespace vantoro::records

// As the desktop application hands occurrences to its front end.
template <>
struct vantoro::json::Record<vantoro::records::ScheduleOccurrence> {
  using T = vantoro::records::ScheduleOccurrence;
  static constexpr std::string_view description = "struct ScheduleOccurrence";
  static constexpr auto fields = std::tuple{
      field("schedule_id", &T::schedule_id), field("class_id", &T::class_id),
      field("profile_id", &T::profile_id),   field("starts_at", &T::starts_at),
      field("ends_at", &T::ends_at),
  };
};
