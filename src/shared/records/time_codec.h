#pragma once

#include <string>
#include <string_view>

#include "shared/json/codec.h"
#include "shared/time/civil.h"
#include "shared/time/instant.h"
#include "shared/time/text.h"
#include "shared/time/zone.h"

// JSON forms of the time values: JSON strings in the text forms of shared/time/text.h. A string
// that does not parse is an error with the time reader's message; another JSON type is a type
// error naming the expected form.
namespace vantoro::json {

namespace detail {

// Reads a JSON string and hands it to PARSE, which returns a Result<T>.
template <class T, class Parse>
bool read_time_string(Reader& r, T& out, std::string_view expected, Parse parse) {
  std::string_view text;
  if (!r.read_string_view(text, expected)) return false;
  Result<T> parsed = parse(text);
  if (!parsed) {
    r.custom_error(parsed.message());
    return r.fix_position();
  }
  out = *std::move(parsed);
  return true;
}

template <class T, class Parse>
bool time_from_value(const Value& v, T& out, std::string& error, std::string_view expected, Parse parse) {
  const std::string* text = v.as_string();
  if (text == nullptr) {
    error = invalid_type(v.found(), expected);
    return false;
  }
  Result<T> parsed = parse(*text);
  if (!parsed) {
    error = parsed.message();
    return false;
  }
  out = *std::move(parsed);
  return true;
}

// One codec per time value: its expectation text, its reader and its writer.
template <class T, const std::string_view& kExpected, Result<T> (*kParse)(std::string_view),
          std::string (*kFormat)(const T&)>
struct TimeCodec {
  static bool read(Reader& r, T& out) { return read_time_string(r, out, kExpected, kParse); }
  static bool from_value(const Value& v, T& out, std::string& error) {
    return time_from_value(v, out, error, kExpected, kParse);
  }
  template <class Sink>
  static void write(Sink& s, const T& v) {
    s.string(kFormat(v));
  }
};

inline constexpr std::string_view kTimestampExpected = "an RFC 3339 formatted date and time string";
inline constexpr std::string_view kDateExpected = "a formatted date string";
inline constexpr std::string_view kTimeOfDayExpected = "a formatted time string";
inline constexpr std::string_view kTimeZoneExpected = "an IANA timezone string";

inline std::string format_instant(const time::Instant& t) { return time::format_timestamp(t); }
inline std::string format_date(const time::Date& d) { return time::format_date(d); }
inline std::string format_time_of_day(const time::TimeOfDay& t) { return time::format_time_of_day(t); }
inline std::string format_zone(const time::TimeZone& z) { return z.name(); }
inline Result<time::TimeZone> parse_zone(std::string_view name) { return time::TimeZone::find(name); }

}  // namespace detail

// Record timestamps: RFC 3339 read with any offset, written in UTC with "Z".
template <>
struct Codec<time::Instant> : detail::TimeCodec<time::Instant, detail::kTimestampExpected,
                                                time::parse_timestamp, detail::format_instant> {};

template <>
struct Codec<time::Date>
    : detail::TimeCodec<time::Date, detail::kDateExpected, time::parse_date, detail::format_date> {};

template <>
struct Codec<time::TimeOfDay> : detail::TimeCodec<time::TimeOfDay, detail::kTimeOfDayExpected,
                                                  time::parse_time_of_day, detail::format_time_of_day> {};

// A zone is written back under the name it was read with.
template <>
struct Codec<time::TimeZone>
    : detail::TimeCodec<time::TimeZone, detail::kTimeZoneExpected, detail::parse_zone, detail::format_zone> {
};

}  // namespace vantoro::json
