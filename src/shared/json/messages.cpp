/*
 * Turns reader failures into fixed English texts: syntax codes map to their message by index,
 * found_* functions describe the value a reader met, and the invalid_*, missing, duplicate and
 * unknown helpers join those descriptions into a whole error. Callers build a "found" part first
 * (found_string, Number::found or a kFound constant) and pass it with an "expected" part to
 * invalid_type or invalid_value. Nothing here keeps state between calls.
 */
#include "shared/json/messages.h"

#include <array>
#include <cstdio>

#include "shared/json/number_text.h"

namespace vantoro::json {
namespace {

// Indexed by the numeric value of Syntax, so the entries must stay in the enum's declared order,
// one per code (twenty each).
constexpr std::array<std::string_view, 20> kSyntaxTexts = {
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "EOF while parsing a value",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "expected ident",
    "expected value",
    "invalid escape",
    "invalid number",
    "number out of range",
    "invalid unicode code point",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "key must be a string",
    "lone leading surrogate in hex escape",
    "trailing comma",
    "trailing characters",
    "unexpected end of hex escape",
    "recursion limit exceeded",
};

// Decodes one UTF-8 sequence at S[I]; the text is already known to be valid.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte fixes the length: "ü" is C3 BC, and C3 is below E0, so two bytes. A sequence cut
  // off by the end of the text is read as one byte.
  int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (i + len > s.size()) len = 1;
  char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
  // For C3 BC: C3 & 1F is 03, then (03 << 6) | (BC & 3F) gives FC, the code point U+00FC.
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

// Characters that a debug rendering shows as \u{...}: controls, format characters and combining
// marks, so that an error text never hides what the input held.
bool shown_escaped(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x300 && cp <= 0x36F) ||
         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) ||
         cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp >= 0xE0000 && cp <= 0xE007F);
}

}  // namespace

// The cast relies on the array and the enum staying in step; there is no lookup by name.
std::string_view syntax_text(Syntax code) { return kSyntaxTexts[static_cast<std::size_t>(code)]; }

std::string found_unsigned(std::uint64_t n) { return "integer `" + std::to_string(n) + "`"; }
std::string found_signed(std::int64_t n) { return "integer `" + std::to_string(n) + "`"; }
std::string found_float(double x) { return "floating point `" + display_f64(x) + "`"; }
std::string found_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }

std::string found_string(std::string_view s) {
  std::string out = "string \"";
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t cp = next_code_point(s, i);
    // Each case's continue skips the escape and copy steps below and moves on to the next
    // character.
    switch (cp) {
      case 0:
        out += "\\0";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    if (shown_escaped(cp)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else {
      // Copy the original bytes of this character.
      std::size_t len = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
      out.append(s.substr(i - len, len));
    }
  }
  out.push_back('"');
  return out;
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  std::string out = "invalid type: ";
  out.append(found).append(", expected ").append(expected);
  return out;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  std::string out = "invalid value: ";
  out.append(found).append(", expected ").append(expected);
  return out;
}

std::string invalid_length(std::size_t found, std::string_view expected) {
  std::string out = "invalid length " + std::to_string(found) + ", expected ";
  out.append(expected);
  return out;
}

std::string with_elements(std::string_view description, std::size_t count) {
  std::string out(description);
  // One element gives "struct X with 1 element"; any other count, zero included, gives the plural.
  out += " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
  return out;
}

std::string missing_field(std::string_view name) {
  std::string out = "missing field `";
  out.append(name).append("`");
  return out;
}

std::string duplicate_field(std::string_view name) {
  std::string out = "duplicate field `";
  out.append(name).append("`");
  return out;
}

namespace {

// "unknown <what> `name`, expected ..." with the known names listed.
std::string unknown_name(std::string_view what, std::string_view name,
                         std::span<const std::string_view> names) {
  std::string out = "unknown ";
  out.append(what).append(" `").append(name).append("`, expected ");
  // No names gives "expected there are no fields"; three gives "expected one of `a`, `b`, `c`".
  if (names.empty()) {
    out.append("there are no ").append(what).append("s");
  } else if (names.size() == 1) {
    out.append("`").append(names[0]).append("`");
  } else if (names.size() == 2) {
    out.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
  } else {
    out += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ", ";
      out.append("`").append(names[i]).append("`");
    }
  }
  return out;
}

}  // namespace

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  return unknown_name("variant", name, names);
}

std::string unknown_field(std::string_view name, std::span<const std::string_view> names) {
  return unknown_name("field", name, names);
}

std::string no_untagged_match(std::string_view enum_name) {
  std::string out = "data did not match any variant of untagged enum ";
  out.append(enum_name);
  return out;
}

}  // namespace vantoro::json
