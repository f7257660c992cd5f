/*
 * Builds the protection picture on each call. It asks the service for its health report over the
 * pipe, then lists every supported browser that has an App Paths entry, in table order, then
 * appends every reported browser not already listed. Each entry gets its word from
 * classify_protection_state, which weighs the service's word against the browser's profiles and
 * the extension gate; status_word holds the precedence. A failed round trip or a reply other than
 * Health leaves service false and the extension "unknown", and browsers are then classified with
 * no reported word.
 */
#include "desktop/commands/protection_health.h"

#include <algorithm>

#include "apps/command_text.h"
#include "desktop/commands/bridge_registration.h"
#include "desktop/enforcer/app_paths.h"
#include "shared/text/unicode.h"

namespace vantoro::desktop::commands {
namespace {

constexpr std::string_view kBlocked = "blocked";
constexpr std::string_view kNotSetUp = "not_setup";
constexpr std::string_view kGap = "gap";
constexpr std::string_view kProtected = "protected";
constexpr std::string_view kIdle = "idle";
constexpr std::string_view kUnknownExtension = "unknown";

using records::BrowserHealth;

// The word for a browser from its profiles (when they can be told) and the service's word.
std::string status_word(const enforcer::ProfileList& profiles, const std::optional<std::string>& status) {
  // A reported "blocked" wins over everything; classify_protection_state passes no word instead
  // when the gate or a release explains it.
  if (status == kBlocked) return std::string(kBlocked);
  // Without a profile list the service's word is taken as it stands, any word and even an empty
  // one; with no word either, not_setup.
  if (!profiles) return status ? *status : std::string(kNotSetUp);
  const bool all_have_it =
      std::all_of(profiles->begin(), profiles->end(),
                  [](const enforcer::BrowserProfile& profile) { return profile.extension_enabled; });
  // One profile without the extension makes not_setup even when the service said protected; an
  // empty profile list passes all_of.
  if (!all_have_it) return std::string(kNotSetUp);
  // Only the exact words "gap" and "protected" survive, so "Protected" or "active" with every
  // profile set up becomes idle.
  if (status == kGap || status == kProtected) return *status;
  return std::string(kIdle);
}

// The first entry whose exe matches without ASCII letter case; the pointer points into REPORTED
// and lives only as long as it.
const BrowserHealth* find_reported(const std::vector<BrowserHealth>& reported, std::string_view exe) {
  const auto found = std::find_if(reported.begin(), reported.end(), [&](const BrowserHealth& entry) {
    return apps::equals_ignoring_ascii_case(entry.exe, exe);
  });
  return found == reported.end() ? nullptr : &*found;
}

}  // namespace

BrowserStatus classify_protection_state(std::string_view exe, std::string name,
                                        const std::optional<std::string>& status,
                                        const HealthSources& sources) {
  // Profiles and gate are looked up by the lower-case name, while out.exe keeps the caller's
  // spelling.
  const std::string lower = text::to_lower(exe);
  const enforcer::ProfileList profiles = sources.profiles(lower);
  BrowserStatus out;
  out.exe = std::string(exe);
  out.name = std::move(name);
  out.gated = sources.gate.is_gated_browser(lower);
  out.released_until = sources.gate.lookup_browser_release(lower);
  // The enforcer's own gate or a running release explains a "blocked" report; the profiles decide then.
  const bool explained = status == kBlocked && (out.gated || out.released_until);
  const std::optional<std::string> none;
  // Example: "blocked" while gated with every profile set up gives idle; the same with no profile
  // list gives not_setup.
  out.status = status_word(profiles, explained ? none : status);
  if (profiles) {
    out.profile_count = profiles->size();
    for (const enforcer::BrowserProfile& profile : *profiles) {
      // Missing profiles keep the list's order; profile_count counts every profile, set up or not.
      if (!profile.extension_enabled) out.missing_profiles.push_back({profile.dir, profile.name});
    }
  }
  return out;
}

ProtectionHealth collect_protection_health(const HealthSources& sources) {
  ProtectionHealth health;
  // The bridge is judged from the registry and the program's path alone, so it is filled in even
  // with the service down.
  health.bridge = find_bridge_executable(sources.registry, sources.executable_path);
  health.extension = std::string(kUnknownExtension);
  std::vector<BrowserHealth> reported;
  // Any pipe failure or reply of another kind leaves service false, the extension "unknown" and no
  // reported browsers.
  if (auto reply = pipe_round_trip(sources.pipe, records::command::GetHealth{})) {
    if (auto* answer = std::get_if<reply::Health>(&*reply)) {
      health.service = true;
      health.extension = std::move(answer->extension);
      reported = std::move(answer->browsers);
    }
  }

  std::vector<std::string_view> installed;
  for (const enforcer::SupportedBrowser& browser : enforcer::kSupportedBrowsers) {
    // A supported browser without an App Paths entry is left out here; if the service reported it,
    // the second loop adds it.
    if (!enforcer::lookup_app_path(sources.registry, browser.exe)) continue;
    installed.push_back(browser.exe);
    const BrowserHealth* entry = find_reported(reported, browser.exe);
    health.browsers.push_back(
        classify_protection_state(browser.exe, std::string(browser.display_name),
                                  entry ? std::optional<std::string>(entry->status) : std::nullopt, sources));
  }
  // Reported browsers not installed follow in report order; each duplicate gets its own entry,
  // named by browser_display_name.
  for (const BrowserHealth& entry : reported) {
    const bool listed = std::any_of(installed.begin(), installed.end(), [&](std::string_view exe) {
      return apps::equals_ignoring_ascii_case(entry.exe, exe);
    });
    if (listed) continue;
    health.browsers.push_back(classify_protection_state(entry.exe, enforcer::browser_display_name(entry.exe),
                                                        entry.status, sources));
  }
  return health;
}

}  // namespace vantoro::desktop::commands
