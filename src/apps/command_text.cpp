/*
 * Splits command text into words, with optional double-quote grouping, and compares two strings
 * while ignoring the case of ASCII letters.
 */
#include "apps/command_text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "shared/text/unicode.h"

namespace vantoro::apps {

// Decodes one UTF-8 code point per step and copies its original bytes, so ill-formed bytes (c
// below zero) stay in the word unchanged. With QUOTES_GROUP, a "b c" d gives a, b c, d; without
// it, a, b, c, d.
std::vector<std::string> command_words(std::string_view text, bool quotes_group) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t pos = 0;
  while (pos < length) {
    const std::int32_t start = pos;
    UChar32 c;
    U8_NEXT(bytes, pos, length, c);
    if (c == '"') {
      if (quotes_group) quoted = !quoted;
    } else if (c >= 0 && !quoted && text::is_white_space(static_cast<char32_t>(c))) {
      if (!word.empty()) words.push_back(std::move(word));
      // Empties the moved-from string so that the next word starts empty.
      word.clear();
    } else {
      word.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(pos - start)));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace vantoro::apps
