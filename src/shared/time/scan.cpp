/*
 * Implements Cursor, which consumes time text from the front of a string_view, and maps each Fault
 * to its fixed error message. The readers report kTooShort when the text ends where something is
 * needed and kInvalid when the next character is wrong; number and literal skip Unicode white
 * space first, while fraction and two_digits read at once.
 */
#include "shared/time/scan.h"

#include <string>

#include "shared/time/text.h"

namespace vantoro::time {

namespace {

constexpr int kFractionDigits = 9;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the white-space character at the start of S (Unicode White_Space), 0 if none.
std::size_t space_length(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // ASCII space and tab through carriage return (0x09 to 0x0D), one byte each.
  if (b(0) == ' ' || (b(0) >= 0x09 && b(0) <= 0x0D)) return 1;
  if (s.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (s.size() < 3) return 0;
  // The three bytes are packed into one number so each space compares whole; U+3000 is E3 80 80,
  // hence 0xE38080.
  const unsigned c = (b(0) << 16) | (b(1) << 8) | b(2);
  const bool space = c == 0xE19A80                        // U+1680
                     || (c >= 0xE28080 && c <= 0xE2808A)  // U+2000..U+200A
                     || c == 0xE280A8 || c == 0xE280A9    // U+2028, U+2029
                     || c == 0xE280AF || c == 0xE2819F    // U+202F, U+205F
                     || c == 0xE38080;                    // U+3000
  return space ? 3 : 0;
}

}  // namespace

Error fault_error(Fault f) {
  switch (f) {
    case Fault::kOutOfRange:
      return make_error(std::string(kOutOfRangeMessage));
    case Fault::kInvalid:
      return make_error(std::string(kInvalidMessage));
    case Fault::kTooShort:
      return make_error(std::string(kTooShortMessage));
    case Fault::kTrailing:
    case Fault::kNone:
      break;
  }
  // kTrailing reaches this message after the switch.
  return make_error(std::string(kTrailingMessage));
}

void Cursor::skip_space() {
  while (std::size_t n = space_length(rest_)) rest_.remove_prefix(n);
}

// Colons and white space may alternate in any order.
void Cursor::skip_colons_and_space() {
  for (;;) {
    if (peek_is(':')) {
      rest_.remove_prefix(1);
    } else if (std::size_t n = space_length(rest_)) {
      rest_.remove_prefix(n);
    } else {
      return;
    }
  }
}

bool Cursor::take(std::string_view prefix) {
  if (!rest_.starts_with(prefix)) return false;
  rest_.remove_prefix(prefix.size());
  return true;
}

// Only ASCII letters are folded; every other byte must match exactly.
bool Cursor::take_ascii_case_insensitive(std::string_view prefix) {
  if (rest_.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(rest_[i]) != lower(prefix[i])) return false;
  }
  rest_.remove_prefix(prefix.size());
  return true;
}

// Stops after MAX_DIGITS even when more digits follow, leaving them for the next read: with 4,
// "20401" gives 2040 and leaves "1".
Fault Cursor::number(int max_digits, std::uint32_t& out) {
  skip_space();
  if (rest_.empty()) return Fault::kTooShort;
  if (!is_digit(rest_.front())) return Fault::kInvalid;
  out = 0;
  for (int i = 0; i < max_digits && !rest_.empty() && is_digit(rest_.front()); ++i) {
    out = out * 10 + static_cast<std::uint32_t>(rest_.front() - '0');
    rest_.remove_prefix(1);
  }
  return Fault::kNone;
}

Fault Cursor::literal(char c) {
  skip_space();
  if (rest_.empty()) return Fault::kTooShort;
  if (rest_.front() != c) return Fault::kInvalid;
  rest_.remove_prefix(1);
  return Fault::kNone;
}

// Unlike number and literal, no white space is skipped before the digits.
Fault Cursor::fraction(std::uint32_t& nanos) {
  if (rest_.empty()) return Fault::kTooShort;
  if (!is_digit(rest_.front())) return Fault::kInvalid;
  nanos = 0;
  int digits = 0;
  for (; !rest_.empty() && is_digit(rest_.front()); rest_.remove_prefix(1)) {
    // Digits past the ninth are consumed but ignored, so the value is truncated, not rounded.
    if (digits < kFractionDigits) {
      nanos = nanos * 10 + static_cast<std::uint32_t>(rest_.front() - '0');
      ++digits;
    }
  }
  // Pads to nanoseconds: ".5" gives 5 after the first loop, then 500000000.
  for (; digits < kFractionDigits; ++digits) nanos *= 10;
  return Fault::kNone;
}

Fault Cursor::two_digits(std::uint32_t& out, int max_first) {
  if (rest_.size() < 2) return Fault::kTooShort;
  if (!is_digit(rest_[0]) || !is_digit(rest_[1])) return Fault::kInvalid;
  // The first digit is checked before anything is consumed, and on any fault the text is left as
  // it was: with MAX_FIRST 2, "35" is out of range.
  if (rest_[0] - '0' > max_first) return Fault::kOutOfRange;
  out = static_cast<std::uint32_t>((rest_[0] - '0') * 10 + (rest_[1] - '0'));
  rest_.remove_prefix(2);
  return Fault::kNone;
}

}  // namespace vantoro::time
