#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantoro::apps {

// The words of a command text, split at Unicode white space, empty words left out. Double quotes are
// dropped; with QUOTES_GROUP they also switch quoting, inside which white space belongs to the word.
std::vector<std::string> command_words(std::string_view text, bool quotes_group);

// True when A and B are equal apart from the case of ASCII letters.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace vantoro::apps
