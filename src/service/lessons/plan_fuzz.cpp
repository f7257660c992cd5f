// The plan as the backend replies it and as plans.json keeps it per account: an accepted plan or cache
// written again reads back equal, and the lessons the service takes from a plan for a day are sorted, have
// not ended at the day's start, began no later than its end, and each ends after it starts.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/lessons/plan_cache.h"
#include "shared/json/json.h"
#include "shared/records/plan.h"

namespace {

using namespace vantoro;

void check(bool condition) {
  if (!condition) std::abort();
}

template <class T>
void check_round_trip(const T& read) {
  auto again = json::from_text<T>(json::to_string(read));
  check(again.ok() && *again == read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto cache = json::from_text<service::PlanCache>(text); cache.ok()) check_round_trip(*cache);
  auto plan = json::from_text<records::StudentSnapshot>(text);
  if (!plan.ok()) return 0;
  check_round_trip(*plan);
  // Monday 2025-03-10 07:00 UTC, the day the seeds' lessons fall on, and that day's end.
  const time::Instant at{std::chrono::seconds(1'741'590'000)};
  const time::Instant until = at + std::chrono::hours(17);
  const auto lessons = service::plan_occurrences(*plan, at, until);
  for (std::size_t i = 0; i < lessons.size(); ++i) {
    check(lessons[i].end > at && lessons[i].end > lessons[i].start && lessons[i].start <= until);
    if (i > 0) check(lessons[i - 1].start <= lessons[i].start);
  }
  return 0;
}
