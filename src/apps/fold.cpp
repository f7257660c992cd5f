/*
 * Turns the scan's candidates into the list of lockable apps. Only Application candidates are
 * grouped, one LockUnit per exe text, in order of first appearance. Each unit picks a
 * representative whose name and icon make its DetectedApp. The apps are then stably sorted by
 * lower-cased name, and units whose members carry other names go to the report, sorted by exe.
 * LockUnits hold views and pointers into CANDIDATES, so they live only during one fold_candidates
 * call.
 */
#include "apps/fold.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "apps/pathutil.h"
#include "apps/report_text.h"
#include "shared/text/unicode.h"

namespace vantoro::apps {

namespace {

constexpr std::string_view kAppsFolderPrefix = R"(shell:AppsFolder\)";
// The width the exe key is padded to in report lines. The tests show a longer key printed whole,
// followed by one space.
constexpr std::size_t kKeyWidth = 28;

// The offered candidates that share one exe.
struct LockUnit {
  std::string_view key;
  std::vector<const AppCandidate*> members;  // in candidate order, never empty
  const AppCandidate* representative = nullptr;
  // Names of members that differ from the representative's, in member order. A name shared by
  // several such members appears once per member.
  std::vector<std::string_view> covered_names;
};

std::vector<LockUnit> group_offered(const std::vector<AppCandidate>& candidates) {
  std::vector<LockUnit> units;
  std::unordered_map<std::string_view, std::size_t> by_exe;
  for (const auto& candidate : candidates) {
    if (candidate.category != AppCategory::Application) continue;
    // The map value is the index the unit gets if the exe is new. Exe texts compare exactly, so
    // keys that differ in case form separate units.
    auto [slot, created] = by_exe.try_emplace(candidate.exe, units.size());
    if (created) units.push_back({candidate.exe, {}, nullptr, {}});
    units[slot->second].members.push_back(&candidate);
  }
  return units;
}

void choose_representative(LockUnit& unit) {
  if (unit.members.empty()) throw std::logic_error("Gruppen entstehen nur mit mindestens einem Kandidaten");
  for (const AppCandidate* member : unit.members) {
    // With >=, a later member with as many sources takes over. Four launcher.exe members with one
    // source each end with the fourth; two sources before one keep the first.
    if (unit.representative == nullptr || member->sources.size() >= unit.representative->sources.size()) {
      unit.representative = member;
    }
  }
  for (const AppCandidate* member : unit.members) {
    if (member->name != unit.representative->name) unit.covered_names.push_back(member->name);
  }
}

records::DetectedApp detected_app(const LockUnit& unit) {
  const AppCandidate& representative = *unit.representative;
  // A packaged representative is shown through its first app id, as in shell:AppsFolder\X!App;
  // otherwise its path is the icon.
  std::string icon = representative.app_ids.empty()
                         ? lossy_text(representative.path)
                         : std::string(kAppsFolderPrefix) + representative.app_ids.front();
  return {std::string(unit.key), representative.name, std::move(icon)};
}

void report_covered(std::vector<const LockUnit*> covering, std::ostream& report) {
  if (covering.empty()) return;
  std::sort(covering.begin(), covering.end(), [](const auto* a, const auto* b) { return a->key < b->key; });
  report_line(report, std::to_string(covering.size()) +
                          " Sperr-Einheiten decken mehrere Installationen ab — hier ist die Sperre blind:");
  for (const LockUnit* unit : covering) {
    std::string names;
    for (std::size_t i = 0; i < unit->covered_names.size(); ++i) {
      names += (i == 0 ? "" : ", ") + std::string(unit->covered_names[i]);
    }
    report_line(report, "   " + pad_right(unit->key, kKeyWidth) + " verdeckt: " + names);
  }
}

}  // namespace

std::vector<records::DetectedApp> fold_candidates(const std::vector<AppCandidate>& candidates,
                                                  std::ostream& report) {
  std::vector<LockUnit> units = group_offered(candidates);
  std::vector<records::DetectedApp> apps;
  std::vector<const LockUnit*> covering;
  for (auto& unit : units) {
    choose_representative(unit);
    // The pointer stays valid because UNITS is not resized after grouping.
    if (!unit.covered_names.empty()) covering.push_back(&unit);
    apps.push_back(detected_app(unit));
  }
  std::vector<std::pair<std::string, records::DetectedApp>> keyed;
  keyed.reserve(apps.size());
  for (auto& app : apps) keyed.emplace_back(text::to_lower(app.name), std::move(app));
  // The stable sort keeps first-appearance order among names that are equal without regard to
  // case.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  apps.clear();
  for (auto& [lower, app] : keyed) apps.push_back(std::move(app));
  report_covered(std::move(covering), report);
  return apps;
}

}  // namespace vantoro::apps
