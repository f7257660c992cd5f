/*
 * Implements the pull reader declared in reader.h: token readers for literals, numbers and strings
 * with escapes, the step functions for arrays and objects, an iterative skipper for values no
 * record asks for, and the typed field readers. Every routine moves the shared cursor cur_ through
 * [begin_, end_). A failure records the first error through set_error and returns false; later
 * errors are dropped, so callers may keep unwinding through end_seq or end_map without overwriting
 * it. A string is copied into scratch_ only when it holds an escape. ignore_value keeps open
 * containers in frames_, so skipping uses neither recursion nor the depth budget.
 */
#include "shared/json/reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "shared/json/scan.h"
#include "shared/text/utf8.h"

namespace vantoro::json {
namespace {

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

using detail::needs_attention;

// First byte at or after P that ends a plain run of string content: a quote, a backslash or a
// control character. With kNoteNonAscii, NON_ASCII collects whether the run held bytes above 0x7F
// (a skipped string needs only its end).
template <bool kNoteNonAscii>
inline const unsigned char* scan_plain(const unsigned char* p, const unsigned char* end, bool& non_ascii) {
#if defined(__SSE2__)
  // Sixteen bytes per step; when fewer than sixteen are left, the rest goes to the byte loop
  // below.
  while (end - p >= 16) {
    const __m128i v = detail::load16(p);
    const unsigned mask = detail::attention_mask(v);
    // _mm_movemask_epi8 takes the top bit of each byte, which is set exactly for bytes above 0x7F;
    // the skipping variant leaves HIGH at 0.
    const unsigned high = kNoteNonAscii ? static_cast<unsigned>(_mm_movemask_epi8(v)) : 0;
    if (mask != 0) {
      // INDEX is the lowest set bit of MASK, the first byte that ends the run. (1u << index) - 1
      // keeps only the HIGH bits before it: for index 3, bytes 0 to 2 count, and a byte above 0x7F
      // after the quote does not. Index 0 keeps none.
      const unsigned index = static_cast<unsigned>(__builtin_ctz(mask));
      if (high & ((1u << index) - 1)) non_ascii = true;
      return p + index;
    }
    if (high) non_ascii = true;
    p += 16;
  }
#endif
  // Handles the tail, or the whole scan without SSE2, with the same stop rule applied byte by
  // byte.
  while (p < end && !needs_attention(*p)) {
    if (kNoteNonAscii && (*p & 0x80)) non_ascii = true;
    ++p;
  }
  return p;
}

// The byte a one-letter escape stands for, or 0 when C starts no such escape.
inline char simple_escape(unsigned char c) {
  // None of the mapped bytes is 0, so 0 can serve as the "no such escape" answer that parse_escape
  // and ignore_escape test.
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

inline int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes a code point of at most 0x10FFFF as 1 to 4 UTF-8 bytes; e.g. 0xE9 gives 0xC3 (0xC0 |
// 0xE9 >> 6) and 0xA9 (0x80 | 0x29). parse_unicode_escape never passes a lone surrogate, so
// decoded escapes are valid UTF-8 even though parse_string's non-ASCII flag only tracks raw bytes.
void push_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// ----- errors -----

bool Reader::set_error(std::string text, std::size_t index, bool positioned) {
  // The first error wins: later calls keep its text and position. The result is always false, so
  // callers can return it directly.
  if (failed_) return false;
  failed_ = true;
  positioned_ = positioned;
  error_index_ = index;
  error_text_ = std::move(text);
  return false;
}

bool Reader::error(Syntax code) {
  // The index is one past the consumed byte, which message() turns into that byte's 1-based
  // column; e.g. after consuming a byte at offset 3 the column is 4.
  return set_error(std::string(syntax_text(code)), static_cast<std::size_t>(cur_ - begin_), true);
}

bool Reader::peek_error(Syntax code) {
  // Names the byte under the cursor by its 1-based column (offset + 1). At the end of input the
  // index is capped at the length, so "" reports column 0 and "   " reports column 3.
  const std::size_t len = static_cast<std::size_t>(end_ - begin_);
  const std::size_t next = static_cast<std::size_t>(cur_ - begin_) + 1;
  return set_error(std::string(syntax_text(code)), next < len ? next : len, true);
}

// Position 0 is only a placeholder: with positioned_ false, fix_position or message() supplies the
// cursor position later.
bool Reader::custom_error(std::string message) { return set_error(std::move(message), 0, false); }

// Gives an unpositioned record error the cursor position at the point where the enclosing value
// gives up; a syntax error is already positioned and keeps its own. Always returns false, so it
// can end an expression such as ok || fix_position().
bool Reader::fix_position() {
  if (failed_ && !positioned_) {
    positioned_ = true;
    error_index_ = static_cast<std::size_t>(cur_ - begin_);
  }
  return false;
}

std::string Reader::message() const {
  // An error that no enclosing value positioned is reported where the reader stopped.
  const std::size_t index = positioned_ ? error_index_ : static_cast<std::size_t>(cur_ - begin_);
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (begin_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return error_text_ + " at line " + std::to_string(line) + " column " + std::to_string(index - line_start);
}

// ----- tokens -----

bool Reader::parse_ident(std::string_view rest) {
  // Each letter is consumed before the compare, so a mismatch is reported at that letter ("nulx"
  // fails at column 4). Running out of input, as in "nul", gives an EOF error at column 3.
  for (char expected : rest) {
    if (cur_ == end_) return error(Syntax::EofWhileParsingValue);
    if (*cur_++ != static_cast<unsigned char>(expected)) return error(Syntax::ExpectedSomeIdent);
  }
  return true;
}

bool Reader::parse_number(Number& out) {
  // START keeps the minus sign, so number_to_float re-reads the whole text, sign included.
  const unsigned char* start = cur_;
  bool negative = false;
  if (*cur_ == '-') {
    ++cur_;
    negative = true;
  }
  if (cur_ == end_) return error(Syntax::EofWhileParsingValue);
  const unsigned char first = *cur_++;
  std::uint64_t significand = 0;
  bool nonzero = false;
  bool is_float = false;
  if (first == '0') {
    // A leading zero may not be followed by a digit ("01"); the error names that second digit.
    if (cur_ < end_ && is_digit(*cur_)) return peek_error(Syntax::InvalidNumber);
  } else if (first >= '1' && first <= '9') {
    significand = first - '0';
    nonzero = true;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    while (cur_ < end_ && is_digit(*cur_)) {
      const unsigned digit = *cur_ - '0';
      // The check asks whether significand * 10 + digit would pass 2^64 - 1. kMax / 10 is
      // 1844674407370955161 and kMax % 10 is 5, so at exactly that prefix only the digits 0 to 5
      // still fit. Otherwise the remaining integer digits are skipped and the text goes to
      // number_to_float.
      if (significand >= kMax / 10 && (significand > kMax / 10 || digit > kMax % 10)) {
        // Beyond 64 bits: the number is read as floating point.
        is_float = true;
        while (cur_ < end_ && is_digit(*cur_)) ++cur_;
        break;
      }
      ++cur_;
      significand = significand * 10 + digit;
    }
  } else {
    return error(Syntax::InvalidNumber);
  }
  if (cur_ < end_ && *cur_ == '.') {
    is_float = true;
    ++cur_;
    const unsigned char* digits = cur_;
    while (cur_ < end_ && is_digit(*cur_)) {
      // NONZERO records whether any digit of the value is nonzero; the exponent overflow below
      // needs it to tell a zero from a value that is too large.
      nonzero |= *cur_ != '0';
      ++cur_;
    }
    if (cur_ == digits) {
      // A decimal point needs at least one digit after it: "1.x" fails at the 'x' (column 3), and
      // "1." fails at the end of input (column 2).
      return peek_error(cur_ < end_ ? Syntax::InvalidNumber : Syntax::EofWhileParsingValue);
    }
  }
  if (cur_ < end_ && (*cur_ == 'e' || *cur_ == 'E')) {
    is_float = true;
    ++cur_;
    bool positive_exp = true;
    if (cur_ < end_ && (*cur_ == '+' || *cur_ == '-')) {
      positive_exp = *cur_ == '+';
      ++cur_;
    }
    // After 'e' and an optional sign a digit must follow; the error names the consumed byte, so
    // "1e+x" reports column 4.
    if (cur_ == end_) return error(Syntax::EofWhileParsingValue);
    const unsigned char c = *cur_++;
    if (!is_digit(c)) return error(Syntax::InvalidNumber);
    std::int32_t exp = c - '0';
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    while (cur_ < end_ && is_digit(*cur_)) {
      const int digit = *cur_++ - '0';
      // An exponent beyond 2^31 - 1 decides the result without any conversion. A nonzero value
      // with a positive exponent is out of range. Anything else is zero with the sign of the
      // number, e.g. "-1e-9999999999" becomes -0.0.
      if (exp >= kMax / 10 && (exp > kMax / 10 || digit > kMax % 10)) {
        if (nonzero && positive_exp) return error(Syntax::NumberOutOfRange);
        while (cur_ < end_ && is_digit(*cur_)) ++cur_;
        out = Number::from_float(negative ? -0.0 : 0.0);
        return true;
      }
      exp = exp * 10 + digit;
    }
  }
  // Integers stay exact: non-negative ones as unsigned, "-0" as the float -0.0 so that its sign
  // survives, negatives down to -2^63 as signed, and larger negatives as float.
  if (!is_float) {
    if (!negative) {
      out = Number::from_unsigned(significand);
    } else if (significand == 0) {
      out = Number::from_float(-0.0);
    } else if (significand <= (std::uint64_t{1} << 63)) {
      // 0 - significand is computed in unsigned arithmetic, so 2^63 becomes the bit pattern of the
      // most negative int64 without signed overflow.
      out = Number::from_signed(static_cast<std::int64_t>(0 - significand));
    } else {
      out = Number::from_float(-static_cast<double>(significand));
    }
    return true;
  }
  return number_to_float(start, negative, out);
}

bool Reader::number_to_float(const unsigned char* start, bool negative, Number& out) {
  const char* first = reinterpret_cast<const char*>(start);
  const char* last = reinterpret_cast<const char*>(cur_);
  double value = 0;
  const auto res = std::from_chars(first, last, value);
  // On result_out_of_range from_chars leaves VALUE unchanged, so strtod re-reads a NUL-terminated
  // copy: it gives HUGE_VAL on overflow and zero or a tiny value on underflow.
  if (res.ec == std::errc::result_out_of_range) {
    // Tell overflow from underflow; underflow reads as zero (or the nearest subnormal).
    const std::string copy(first, last);
    value = std::strtod(copy.c_str(), nullptr);
  } else if (res.ec != std::errc()) {
    return error(Syntax::InvalidNumber);
  }
  // Overflow is reported at the end of the number: "1e400" gives column 5.
  if (std::isinf(value)) return error(Syntax::NumberOutOfRange);
  // A zero result takes the sign of the text, whichever conversion produced it.
  if (value == 0) value = negative ? -0.0 : 0.0;
  out = Number::from_float(value);
  return true;
}

bool Reader::parse_string(std::string_view& out) {
  // START marks the current plain run. Without escapes, OUT views the input and nothing is copied;
  // the first backslash switches to copying every run into scratch_. UTF-8 is validated only when
  // a raw byte above 0x7F was seen.
  const unsigned char* start = cur_;
  bool copied = false;
  bool non_ascii = false;
  for (;;) {
    cur_ = scan_plain<true>(cur_, end_, non_ascii);
    if (cur_ == end_) return error(Syntax::EofWhileParsingString);
    const unsigned char c = *cur_;
    if (c == '"') {
      if (!copied) {
        out = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(cur_ - start));
      } else {
        scratch_.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(cur_ - start));
        out = scratch_;
      }
      ++cur_;
      // The check runs after the closing quote is consumed, so an invalid sequence is reported at
      // the column of that quote.
      if (non_ascii && !text::is_valid_utf8(out)) return error(Syntax::InvalidUnicodeCodePoint);
      return true;
    }
    if (c == '\\') {
      if (!copied) {
        // scratch_ is shared by all strings; clearing it here is what ends the lifetime of the
        // previous string's view.
        scratch_.clear();
        copied = true;
      }
      scratch_.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(cur_ - start));
      ++cur_;
      if (!parse_escape()) return false;
      start = cur_;
      continue;
    }
    // Any other stop byte is a control character. Stepping past it makes error() report that
    // byte's own column: 3 for a control byte right after "a in a string starting at offset 0.
    ++cur_;
    return error(Syntax::ControlCharacterWhileParsingString);
  }
}

bool Reader::parse_escape() {
  if (cur_ == end_) return error(Syntax::EofWhileParsingString);
  const unsigned char c = *cur_++;
  if (const char decoded = simple_escape(c)) {
    scratch_.push_back(decoded);
    return true;
  }
  if (c == 'u') return parse_unicode_escape();
  return error(Syntax::InvalidEscape);
}

bool Reader::decode_hex_escape(std::uint16_t& out) {
  if (end_ - cur_ < 4) {
    cur_ = end_;
    return error(Syntax::EofWhileParsingString);
  }
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(*cur_++);
    // Reported at the first byte that is not a hex digit.
    if (digit < 0) return error(Syntax::InvalidEscape);
    value = (value << 4) | digit;
  }
  out = static_cast<std::uint16_t>(value);
  return true;
}

bool Reader::parse_unicode_escape() {
  std::uint16_t n = 0;
  if (!decode_hex_escape(n)) return false;
  // A trailing half (DC00 to DFFF) cannot start a pair. Values outside D800 to DFFF are plain
  // characters of the basic plane.
  if (n >= 0xDC00 && n <= 0xDFFF) return error(Syntax::LoneLeadingSurrogateInHexEscape);
  if (n < 0xD800 || n > 0xDBFF) {
    push_utf8(scratch_, n);
    return true;
  }
  // A leading surrogate needs its trailing half as the next escape.
  for (const unsigned char expected : {'\\', 'u'}) {
    if (cur_ == end_) return error(Syntax::EofWhileParsingString);
    if (*cur_++ != expected) return error(Syntax::UnexpectedEndOfHexEscape);
  }
  std::uint16_t n2 = 0;
  if (!decode_hex_escape(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return error(Syntax::LoneLeadingSurrogateInHexEscape);
  // Combines the halves: the pair D83D, DE00 gives (0x3D << 10 | 0x200) + 0x10000 = 0x1F600. The
  // largest pair gives 0x10FFFF, so push_utf8 writes at most four bytes.
  push_utf8(scratch_, ((static_cast<std::uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return true;
}

// Uses the same stop rules as parse_string but copies nothing and does not validate UTF-8.
bool Reader::ignore_string() {
  bool unused = false;
  for (;;) {
    cur_ = scan_plain<false>(cur_, end_, unused);
    if (cur_ == end_) return error(Syntax::EofWhileParsingString);
    const unsigned char c = *cur_;
    if (c == '"') {
      ++cur_;
      return true;
    }
    if (c == '\\') {
      ++cur_;
      if (!ignore_escape()) return false;
      continue;
    }
    return error(Syntax::ControlCharacterWhileParsingString);
  }
}

bool Reader::ignore_escape() {
  if (cur_ == end_) return error(Syntax::EofWhileParsingString);
  const unsigned char c = *cur_++;
  // Only the form of the escape is checked: four hex digits after 'u', without surrogate pairing,
  // since nothing is decoded.
  if (simple_escape(c)) return true;
  if (c != 'u') return error(Syntax::InvalidEscape);
  std::uint16_t ignored = 0;
  return decode_hex_escape(ignored);
}

// Checks the full number grammar, fraction and exponent included, without computing a value; it is
// entered after an eaten '-' or at a digit. A missing byte reads as 0, which fails the digit
// tests, so a lone "-" at the end of input is an invalid number here rather than an EOF error.
bool Reader::ignore_integer() {
  const int first = cur_ < end_ ? *cur_++ : 0;
  if (first == '0') {
    if (cur_ < end_ && is_digit(*cur_)) return peek_error(Syntax::InvalidNumber);
  } else if (first >= '1' && first <= '9') {
    while (cur_ < end_ && is_digit(*cur_)) ++cur_;
  } else {
    return error(Syntax::InvalidNumber);
  }
  if (cur_ < end_ && *cur_ == '.') {
    ++cur_;
    const unsigned char* digits = cur_;
    while (cur_ < end_ && is_digit(*cur_)) ++cur_;
    if (cur_ == digits) return peek_error(Syntax::InvalidNumber);
  }
  if (cur_ < end_ && (*cur_ == 'e' || *cur_ == 'E')) {
    ++cur_;
    if (cur_ < end_ && (*cur_ == '+' || *cur_ == '-')) ++cur_;
    const int c = cur_ < end_ ? *cur_++ : 0;
    if (!is_digit(c)) return error(Syntax::InvalidNumber);
    while (cur_ < end_ && is_digit(*cur_)) ++cur_;
  }
  return true;
}

// The skip path of unknown members: its token readers are inlined, so a large unknown value is one loop.
[[gnu::flatten]] bool Reader::ignore_value() {
  // Open arrays and objects are kept as a stack of bytes ('[' or '{'), so nesting depth costs
  // memory, not call stack.
  frames_.clear();
  // ENCLOSING is the container that holds the value about to be read, or 0 at the top level.
  // frames_ holds the containers outside it, innermost last.
  char enclosing = 0;
  for (;;) {
    const int peek = skip_whitespace();
    char frame = 0;
    switch (peek) {
      case kEnd:
        return peek_error(Syntax::EofWhileParsingValue);
      case 'n':
        eat();
        if (!parse_ident("ull")) return false;
        break;
      case 't':
        eat();
        if (!parse_ident("rue")) return false;
        break;
      case 'f':
        eat();
        if (!parse_ident("alse")) return false;
        break;
      case '-':
        eat();
        if (!ignore_integer()) return false;
        break;
      case '"':
        eat();
        if (!ignore_string()) return false;
        break;
      case '[':
      case '{':
        if (enclosing) frames_.push_back(enclosing);
        enclosing = 0;
        eat();
        frame = static_cast<char>(peek);
        // Runs of opening brackets, as in deeply nested values, are taken in one go.
        while (frame == '[' && cur_ < end_ && *cur_ == '[') {
          // Every entry pushed here is '[', the same as FRAME, so their order on the stack does
          // not matter.
          frames_.push_back('[');
          ++cur_;
        }
        break;
      default:
        if (is_digit(peek)) {
          if (!ignore_integer()) return false;
          break;
        }
        return peek_error(Syntax::ExpectedSomeValue);
    }

    // Decides what may follow. Right after an opening bracket no comma is allowed yet. After a
    // scalar, the enclosing container expects a comma or its close. A scalar at the top level is
    // the whole value.
    bool accept_comma;
    if (frame) {
      accept_comma = false;
    } else if (enclosing) {
      accept_comma = true;
      frame = enclosing;
      enclosing = 0;
    } else if (!frames_.empty()) {
      accept_comma = true;
      frame = frames_.back();
      frames_.pop_back();
    } else {
      return true;
    }

    for (;;) {
      const int c = skip_whitespace();
      // A comma is taken only after an element; it leads to the next element or key.
      if (c == ',' && accept_comma) {
        eat();
        break;
      }
      // A matching close finishes FRAME. Directly adjacent ']' bytes, with no whitespace between
      // them, then close the '[' frames beneath it without another turn of the loop, as in the
      // tail of a deep array. An empty stack means the outermost value is done; otherwise the
      // parent frame now expects a comma or its own close.
      if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
        eat();
        while (!frames_.empty() && frames_.back() == '[' && cur_ < end_ && *cur_ == ']') {
          frames_.pop_back();
          ++cur_;
        }
        if (frames_.empty()) return true;
        frame = frames_.back();
        frames_.pop_back();
        accept_comma = true;
        continue;
      }
      if (c == kEnd) {
        return peek_error(frame == '[' ? Syntax::EofWhileParsingList : Syntax::EofWhileParsingObject);
      }
      // After an element, anything else is a missing comma: "[1,2}" fails at the '}'.
      if (accept_comma) {
        return peek_error(frame == '[' ? Syntax::ExpectedListCommaOrEnd : Syntax::ExpectedObjectCommaOrEnd);
      }
      // Right after an opening bracket, any other byte starts the first element or key. A ',' in
      // that place, or after a trailing comma, fails later as "expected value".
      break;
    }

    // In an object each element starts with a key string and a colon; the value follows on the
    // next turn, with ENCLOSING set to this object.
    if (frame == '{') {
      const int c = skip_whitespace();
      if (c == '"') {
        eat();
      } else {
        return peek_error(c == kEnd ? Syntax::EofWhileParsingObject : Syntax::KeyMustBeAString);
      }
      if (!ignore_string()) return false;
      const int colon = skip_whitespace();
      if (colon == ':') {
        eat();
      } else {
        return peek_error(colon == kEnd ? Syntax::EofWhileParsingObject : Syntax::ExpectedColon);
      }
    }
    enclosing = frame;
  }
}

bool Reader::parse_object_colon() {
  const int c = skip_whitespace();
  if (c == ':') {
    eat();
    return true;
  }
  return peek_error(c == kEnd ? Syntax::EofWhileParsingObject : Syntax::ExpectedColon);
}

// A ',' here means the elements' reader stopped early: it is a trailing comma if a ']' follows it,
// and trailing characters otherwise. After an earlier error these calls record nothing, because
// the first error wins.
bool Reader::end_seq() {
  const int c = skip_whitespace();
  if (c == ']') {
    eat();
    return true;
  }
  if (c == ',') {
    eat();
    return peek_error(skip_whitespace() == ']' ? Syntax::TrailingComma : Syntax::TrailingCharacters);
  }
  return peek_error(c == kEnd ? Syntax::EofWhileParsingList : Syntax::TrailingCharacters);
}

bool Reader::end_map() {
  const int c = skip_whitespace();
  if (c == '}') {
    eat();
    return true;
  }
  if (c == ',') return peek_error(Syntax::TrailingComma);
  return peek_error(c == kEnd ? Syntax::EofWhileParsingObject : Syntax::TrailingCharacters);
}

// Scalars are consumed, so fix_position places the type error at the cursor after them; '[' and
// '{' are only named and left unconsumed. A syntax error inside the scalar takes the place of the
// type error.
bool Reader::peek_invalid_type(std::string_view expected) {
  std::string found;
  switch (peek()) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      found = kFoundNull;
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      found = found_bool(true);
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      found = found_bool(false);
      break;
    case '"': {
      eat();
      std::string_view s;
      if (!parse_string(s)) return false;
      found = found_string(s);
      break;
    }
    case '[':
      found = kFoundSequence;
      break;
    case '{':
      found = kFoundMap;
      break;
    default: {
      const int c = peek();
      if (c == '-' || is_digit(c)) {
        Number n;
        if (!parse_number(n)) return false;
        found = n.found();
        break;
      }
      return peek_error(Syntax::ExpectedSomeValue);
    }
  }
  // custom_error leaves the error unpositioned; fix_position then gives it the cursor position,
  // and its false is the result.
  custom_error(invalid_type(found, expected));
  return fix_position();
}

bool Reader::end() {
  // After a failure the rest of the text is not examined, so the first error stays the one
  // reported.
  if (failed_) return false;
  if (skip_whitespace() != kEnd) return peek_error(Syntax::TrailingCharacters);
  return true;
}

// A comma is accepted only after the first entry; the first entry starts without one and clears
// FIRST. After the comma, a close is a trailing comma ("[1,]" at column 4) and the end of input an
// EOF error. In objects, any byte but a quote is a key error. For arrays the first byte is not
// checked: "[,1]" passes here, and the element reader reports "expected value".
int Reader::next_entry(bool& first, int close, Syntax eof, Syntax expected_comma) {
  int c = skip_whitespace();
  if (c == close) return 0;
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c == kEnd) {
    peek_error(eof);
    return -1;
  } else if (first) {
    first = false;
  } else {
    peek_error(expected_comma);
    return -1;
  }
  if (c == close) {
    peek_error(Syntax::TrailingComma);
    return -1;
  }
  if (c == kEnd) {
    peek_error(Syntax::EofWhileParsingValue);
    return -1;
  }
  if (close == '}' && c != '"') {
    peek_error(Syntax::KeyMustBeAString);
    return -1;
  }
  return 1;
}

// ----- typed values -----

bool Reader::read_string_view(std::string_view& out, std::string_view expected) {
  const int c = skip_whitespace();
  if (c == kEnd) return peek_error(Syntax::EofWhileParsingValue);
  if (c != '"') return peek_invalid_type(expected);
  eat();
  return parse_string(out);
}

bool Reader::read_string(std::string& out) {
  std::string_view s;
  if (!read_string_view(s, "a string")) return false;
  // Copies the text because the view only lasts until the next string is read.
  out.assign(s);
  return true;
}

bool Reader::read_bool(bool& out) {
  const int c = skip_whitespace();
  if (c == kEnd) return peek_error(Syntax::EofWhileParsingValue);
  if (c == 't') {
    eat();
    // OUT is written before the letters are checked, so it is set even when parse_ident then
    // fails.
    out = true;
    return parse_ident("rue");
  }
  if (c == 'f') {
    eat();
    out = false;
    return parse_ident("alse");
  }
  return peek_invalid_type("a boolean");
}

bool Reader::read_number(Number& out, std::string_view expected) {
  const int c = skip_whitespace();
  if (c == kEnd) return peek_error(Syntax::EofWhileParsingValue);
  if (c != '-' && !is_digit(c)) return peek_invalid_type(expected);
  return parse_number(out);
}

bool Reader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
  Number n;
  if (!read_number(n, expected)) return false;
  // Only an Unsigned number up to MAX passes. A Float, including "1.0" and "-0", is an invalid
  // type. A Signed number, or one above MAX (300 with MAX 255), is an invalid value.
  if (n.kind() == Number::Kind::Unsigned && n.as_unsigned() <= max) {
    out = n.as_unsigned();
    return true;
  }
  custom_error(n.kind() == Number::Kind::Float ? invalid_type(n.found(), expected)
                                               : invalid_value(n.found(), expected));
  return fix_position();
}

bool Reader::read_signed(std::int64_t& out, std::string_view expected) {
  Number n;
  if (!read_number(n, expected)) return false;
  // Negative integers arrive as Signed and non-negative ones as Unsigned; the latter pass up to
  // 2^63 - 1. Floats, including "-0", are invalid types, and larger unsigned values are invalid
  // values.
  if (n.kind() == Number::Kind::Signed) {
    out = n.as_signed();
    return true;
  }
  if (n.kind() == Number::Kind::Unsigned &&
      n.as_unsigned() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(n.as_unsigned());
    return true;
  }
  custom_error(n.kind() == Number::Kind::Float ? invalid_type(n.found(), expected)
                                               : invalid_value(n.found(), expected));
  return fix_position();
}

bool Reader::read_f64(double& out) {
  Number n;
  if (!read_number(n, "f64")) return false;
  // Integers of either kind are accepted too, converted by Number::to_double.
  out = n.to_double();
  return true;
}

bool Reader::read_unit(std::string_view expected) {
  const int c = skip_whitespace();
  if (c == kEnd) return peek_error(Syntax::EofWhileParsingValue);
  if (c != 'n') return peek_invalid_type(expected);
  eat();
  return parse_ident("ull");
}

bool Reader::take_null(bool& was_null) {
  // Only 'n' commits to null, so "nul" is an error here rather than a "not null" answer. Any other
  // byte, including the end of input, is left for the caller's reader.
  was_null = skip_whitespace() == 'n';
  if (!was_null) return true;
  eat();
  return parse_ident("ull");
}

}  // namespace vantoro::json
