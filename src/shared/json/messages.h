#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The reader's fixed message texts and the wording of type, value and record errors. Peers and log
// readers compare these texts, so they are kept byte for byte.
namespace vantoro::json {

enum class Syntax : std::uint8_t {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedSomeIdent,
  ExpectedSomeValue,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
};

std::string_view syntax_text(Syntax code);

// What a reader found where it expected something else ("integer `5`", "string \"x\"", "map", ...).
std::string found_unsigned(std::uint64_t n);
std::string found_signed(std::int64_t n);
std::string found_float(double x);
std::string found_bool(bool b);
std::string found_string(std::string_view s);
inline constexpr std::string_view kFoundNull = "null";
inline constexpr std::string_view kFoundSequence = "sequence";
inline constexpr std::string_view kFoundMap = "map";
inline constexpr std::string_view kFoundUnitVariant = "unit variant";

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
// "invalid length 1, expected struct X with 2 elements"
std::string invalid_length(std::size_t found, std::string_view expected);
std::string with_elements(std::string_view description, std::size_t count);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
// A key that names no field of a record read strictly (Reader::refuse_unknown_fields).
std::string unknown_field(std::string_view name, std::span<const std::string_view> names);
std::string no_untagged_match(std::string_view enum_name);

}  // namespace vantoro::json
