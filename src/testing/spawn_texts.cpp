/*
 * Builds the null-ended text arrays that posix_spawn takes: environment_with makes the texts and
 * pointers_to points into them, so the texts must outlive the pointers and must not be resized
 * meanwhile.
 */
#include "testing/spawn_texts.h"

#include <map>

extern char** environ;

namespace vantoro::testing {

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    const auto eq = entry.find('=');
    // Entries without '=' are dropped, and a repeated name keeps its last value.
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : extra) vars[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace vantoro::testing
