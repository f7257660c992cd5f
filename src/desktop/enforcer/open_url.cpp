/*
 * Checks a request to open a page in order: the supported browser name, the allowed URL prefixes,
 * the App Paths entry, and, for the Chromium family only, the listed profile folders. Only after
 * every check passes does it hand the program path and an argument vector to the injected starter.
 * start_browser_detached is one such starter: it launches the program as a detached process and
 * returns only the launch error.
 */
#include "desktop/enforcer/open_url.h"

#include <algorithm>
#include <array>

#include "desktop/enforcer/app_paths.h"
#include "platform/process.h"
#include "shared/text/unicode.h"

namespace vantoro::desktop::enforcer {
namespace {

// Matched exactly against the trimmed, lower-cased name; only these three receive the
// profile-directory switch.
constexpr std::array<std::string_view, 3> kChromiumFamily = {"chrome.exe", "msedge.exe", "brave.exe"};
constexpr std::string_view kFirefox = "firefox.exe";

bool is_chromium_family(std::string_view browser) {
  return std::find(kChromiumFamily.begin(), kChromiumFamily.end(), browser) != kChromiumFamily.end();
}

// A plain byte prefix test: a URL equal to a prefix without its trailing slash fails, and an empty
// prefix list allows nothing.
bool is_allowed_url(std::string_view url, std::span<const std::string> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& prefix) { return url.starts_with(prefix); });
}

// A null ProfileList, as from an unreadable profile source, lists nothing, so every requested
// folder is refused.
bool is_listed_profile(const ProfileList& profiles, std::string_view dir) {
  return profiles && std::any_of(profiles->begin(), profiles->end(),
                                 [&](const BrowserProfile& profile) { return profile.dir == dir; });
}

}  // namespace

Status open_url_in_browser(const OpenUrlRequest& request, const OpenUrlSources& sources) {
  const std::string browser = text::to_lower(text::trim_white_space(request.exe));
  if (!is_chromium_family(browser) && browser != kFirefox) {
    return make_error("Nicht unterstützter Browser: " + request.exe);
  }
  if (!is_allowed_url(request.url, sources.allowed_url_prefixes)) {
    return make_error("Nicht erlaubte URL: " + request.url);
  }
  const std::optional<std::string> program = lookup_app_path(sources.registry, browser);
  if (!program) return make_error("Browser-Pfad für " + browser + " nicht gefunden");

  std::vector<std::string> arguments;
  // Firefox takes no profile folder: its profile is ignored, not checked.
  if (request.profile && browser != kFirefox) {
    if (!is_listed_profile(sources.profiles(browser), *request.profile)) {
      return make_error("Unbekanntes Profil: " + *request.profile);
    }
    arguments.push_back(std::string(kProfileDirectorySwitch) + *request.profile);
  }
  arguments.push_back(request.url);
  if (auto started = sources.start(*program, arguments); !started) {
    return make_error("Konnte " + browser + " nicht öffnen: " + started.message());
  }
  return {};
}

Status start_browser_detached(const std::string& program, const std::vector<std::string>& arguments) {
  // argv[0] is the program path itself, so ARGUMENTS holds only what follows it.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  platform::LaunchOptions detached;
  detached.detached = true;
  auto started = platform::start_program(program, argv, detached);
  if (!started) return started.error();
  return {};
}

}  // namespace vantoro::desktop::enforcer
