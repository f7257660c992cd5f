/*
 * Gives each candidate one display name and records which source it came from, then writes one
 * line that counts the candidates per origin. name_candidate works on a sorted copy of the
 * candidate's (source, name) pairs, so the pairs passed in stay as they were. It takes the first
 * trimmed name that is not a resource reference, else the executable name with its ".exe" endings
 * cut. The counts sit in a std::map, so the line lists origins in byte order of their keys.
 */
#include "apps/name_origin.h"

#include <algorithm>
#include <map>

#include "apps/report_text.h"
#include "shared/text/unicode.h"

namespace vantoro::apps {

namespace {

constexpr std::string_view kFileNameOrigin = "dateiname";

// The prefix tests are case-sensitive, so "MS-RESOURCE:AppName" counts as usable.
bool is_usable_name(std::string_view name) {
  return !name.empty() && !name.starts_with("ms-resource:") && !name.starts_with('@');
}

void name_candidate(AppCandidate& candidate) {
  auto names = candidate.names;
  // AppSource's ordering is the order of preference; the tests show AppsFolder before Shortcuts
  // before Registry. The stable sort keeps names of one source in the order given, so of two
  // Shortcuts names the first wins.
  std::stable_sort(names.begin(), names.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [source, name] : names) {
    std::string_view trimmed = text::trim_white_space(name);
    if (!is_usable_name(trimmed)) continue;
    candidate.name = std::string(trimmed);
    candidate.name_origin = std::string(source_key(source));
    return;
  }
  // Every trailing ".exe" is cut, case-sensitively: "setup.exe.exe" becomes "setup", "readme"
  // stays as it is, and an empty exe gives an empty name.
  std::string_view stem = candidate.exe;
  while (stem.ends_with(".exe")) stem.remove_suffix(4);
  candidate.name = std::string(stem);
  candidate.name_origin = std::string(kFileNameOrigin);
}

}  // namespace

void assign_name_origin(std::vector<AppCandidate>& candidates, std::ostream& report) {
  std::map<std::string, std::size_t> per_origin;  // byte order of the keys
  for (auto& candidate : candidates) {
    name_candidate(candidate);
    ++per_origin[candidate.name_origin];
  }
  // Entries are separated by two spaces. With no candidates the line ends right after the colon.
  std::string line = "Namensherkunft: ";
  bool first = true;
  for (const auto& [origin, count] : per_origin) {
    if (!first) line += "  ";
    line += origin + "=" + std::to_string(count);
    first = false;
  }
  report_line(report, line);
}

}  // namespace vantoro::apps
