/*
 * Rewrites number text into the browser's layout. with_signed_exponents scans JSON once, tracks
 * whether it is inside a string, and adds a plus after any exponent letter that a digit follows.
 * with_reply_float_layout finds the float quoted in a reader error and parses it with from_chars.
 * It then lays that float out with the shared writer and passes the result through
 * with_signed_exponents.
 */
#include "bridge/number_layout.h"

#include <charconv>
#include <system_error>

#include "shared/json/number_text.h"

namespace vantoro::bridge {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string with_signed_exponents(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    const char c = json_text[i];
    out.push_back(c);
    if (in_string) {
      // An escaped character is copied together with its backslash and skipped, so \" does not end
      // the string.
      if (c == '\\' && i + 1 < json_text.size()) {
        out.push_back(json_text[++i]);
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if ((c == 'e' || c == 'E') && i + 1 < json_text.size() && is_digit(json_text[i + 1])) {
      out.push_back('+');
    }
  }
  return out;
}

std::string with_reply_float_layout(std::string message) {
  static constexpr std::string_view kFound = "invalid type: floating point `";
  if (!message.starts_with(kFound)) return message;
  const std::size_t begin = kFound.size();
  const std::size_t end = message.find('`', begin);
  if (end == std::string::npos) return message;
  double x = 0;
  const auto [ptr, ec] = std::from_chars(message.data() + begin, message.data() + end, x);
  // Text that does not parse as a whole leaves the message unchanged.
  if (ec != std::errc() || ptr != message.data() + end) return message;
  std::string laid_out;
  json::append_f64(laid_out, x);
  return message.replace(begin, end - begin, with_signed_exponents(laid_out));
}

}  // namespace vantoro::bridge
