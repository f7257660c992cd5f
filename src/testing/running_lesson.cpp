/*
 * Builds a one-lesson plan whose lesson started ten minutes before the current minute, in a time
 * zone where the lesson stays inside one local day. It returns the plan and the lesson's start,
 * and gives them back as a pipe-request lesson reference or as plans.json text keyed by an
 * account.
 */
#include "testing/running_lesson.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <utility>

#include "shared/json/json.h"
#include "shared/time/text.h"
#include "testing/plan_builder.h"

namespace vantoro::testing {
namespace {

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
// Minutes since midnight as "HH:MM", so 700 gives "11:40".
std::string hh_mm(int minutes) { return two_digits(minutes / 60) + ":" + two_digits(minutes % 60); }

}  // namespace

std::string RunningLesson::reference() const {
  return R"({"schedule_id":"rule-1","scheduled_start_at":")" + scheduled_start + R"("})";
}

std::string RunningLesson::plan_cache(std::string_view account) const {
  const std::map<std::string, records::StudentSnapshot, std::less<>> cache{{std::string(account), plan}};
  return json::to_string(cache);
}

RunningLesson lesson_running_now() {
  const auto now = std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now());
  // The lesson is planned in a zone where it is day now, so that it lies within one local day.
  constexpr std::pair<std::string_view, int> kZones[] = {{"UTC", 0}, {"Etc/GMT-12", 12}, {"Etc/GMT+12", -12}};
  const auto minute_of_day = [&](int offset_hours) {
    const auto local = now + std::chrono::hours(offset_hours);
    // Minutes since local midnight of the current minute, in a zone OFFSET_HOURS ahead of UTC.
    return static_cast<int>((local - std::chrono::floor<std::chrono::days>(local)).count());
  };
  const auto* zone = std::ranges::find_if(kZones, [&](const auto& z) {
    const int minute = minute_of_day(z.second);
    // Between 01:00 and 23:00 local time, the lesson from ten minutes back to thirty ahead stays
    // within the day. When UTC misses, Etc/GMT-12 is twelve hours ahead and lands in range: at
    // 23:50 UTC it reads 710, so the lesson runs 11:40 to 12:20 there.
    return minute >= 60 && minute <= 1380;
  });
  const int offset_hours = zone->second;
  const auto day = std::chrono::floor<std::chrono::days>(now + std::chrono::hours(offset_hours));
  const int start = minute_of_day(offset_hours) - 10;
  RunningLesson lesson;
  // Local midnight plus the start, less the offset, gives the start as a UTC instant.
  lesson.scheduled_start = time::format_time_text(time::Instant(day) + std::chrono::minutes(start) -
                                                  std::chrono::hours(offset_hours));
  lesson.plan = PlanBuilder()
                    .teacher_profile("p")
                    .school_class("class-1")
                    .rule("rule-1", "class-1", "p", std::chrono::weekday(day).iso_encoding(), hh_mm(start),
                          hh_mm(start + 40), zone->first)
                    .snapshot();
  return lesson;
}

}  // namespace vantoro::testing
