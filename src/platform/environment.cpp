#include "platform/environment.h"

namespace vantoro::platform {

std::string expand_environment_strings(std::string_view text, const VariableLookup& lookup) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('%', pos);
    if (open == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    const std::size_t close = text.find('%', open + 1);
    if (close != std::string_view::npos) {
      if (auto value = lookup(text.substr(open + 1, close - open - 1))) {
        out += *value;
        pos = close + 1;
        continue;
      }
    }
    // Not a reference to a set variable: the "%" stays, and the search goes on right after it.
    out += '%';
    pos = open + 1;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace vantoro::platform
