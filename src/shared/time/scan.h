#pragma once

#include <cstdint>
#include <string_view>

#include "shared/result.h"

namespace vantoro::time {

// Why a time text does not scan; each has its fixed message (text.h).
enum class Fault { kNone, kOutOfRange, kInvalid, kTooShort, kTrailing };

Error fault_error(Fault f);

// Reads time texts front to back. Numbers skip the blanks before them, as do literals.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : rest_(text) {}

  bool empty() const { return rest_.empty(); }
  bool peek_is(char c) const { return !rest_.empty() && rest_.front() == c; }
  void advance(std::size_t n) { rest_.remove_prefix(n); }

  // Skips Unicode white space.
  void skip_space();
  // Skips any run of ":" and white space.
  void skip_colons_and_space();
  // Takes PREFIX when the text starts with it.
  bool take(std::string_view prefix);
  bool take_ascii_case_insensitive(std::string_view prefix);

  // One to MAX_DIGITS decimal digits after optional white space.
  Fault number(int max_digits, std::uint32_t& out);
  // C after optional white space.
  Fault literal(char c);
  // The digits of a fraction after its dot: at least one, the first nine count, the rest
  // are skipped.
  Fault fraction(std::uint32_t& nanos);
  // Exactly two digits, the first at most MAX_FIRST (a larger one is out of range).
  Fault two_digits(std::uint32_t& out, int max_first);

 private:
  std::string_view rest_;
};

}  // namespace vantoro::time
