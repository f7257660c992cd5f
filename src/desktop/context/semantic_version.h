#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantoro::desktop {

// A version as Semantic Versioning 2.0.0 writes it: MAJOR.MINOR.PATCH[-PRE-RELEASE][+BUILD].
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string_view pre_release;
  std::string_view build;

  std::string text() const;
  constexpr bool operator==(const SemanticVersion&) const = default;
};

namespace semver_detail {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A number without leading zero that fits 64 bits.
constexpr std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated identifiers, none empty; in a pre-release a numeric one has no leading zero.
constexpr bool identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  for (;;) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
      all_digits = all_digits && is_digit(c);
    }
    if (numeric_without_leading_zero && all_digits && part.size() > 1 && part.front() == '0') return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace semver_detail

// The version TEXT names, or nothing when it is no semantic version. Usable at compile time, so a VERSION
// file that holds none stops the build.
constexpr std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  using namespace semver_detail;
  SemanticVersion version;
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.build = text.substr(plus + 1);
    if (!identifiers(version.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (const std::size_t minus = text.find('-'); minus != std::string_view::npos) {
    version.pre_release = text.substr(minus + 1);
    if (!identifiers(version.pre_release, true)) return std::nullopt;
    text = text.substr(0, minus);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto value = number(text.substr(0, dot));
    if (!value) return std::nullopt;
    *parts[i] = *value;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return version;
}

}  // namespace vantoro::desktop
