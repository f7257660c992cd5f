// Every text the time readers accept is written in a form that reads back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/time/text.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantoro::time;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto t = parse_timestamp(text)) {
    check(in_range(*t));
    check(parse_timestamp(format_timestamp(*t)).value_or(kEarliestInstant) == *t);
    check(parse_timestamp(format_time_text(*t)).ok());
    check(parse_timestamp(format_occurrence_time(*t)).ok());
  }
  if (const auto d = parse_date(text)) check(parse_date(format_date(*d)).value_or(Date{}) == *d);
  if (const auto tod = parse_time_of_day(text)) {
    check(parse_time_of_day(format_time_of_day(*tod)).value_or(TimeOfDay{}) == *tod);
  }
  return 0;
}
