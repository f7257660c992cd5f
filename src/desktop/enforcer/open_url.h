#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/enforcer/browser_profiles.h"
#include "platform/registry.h"
#include "shared/result.h"

// Opening a page in one of the supported browsers, in a chosen Chromium profile: the extension's store page
// during its setup. Only the four browsers, only pages below the allowed site roots, only a listed profile.
namespace vantoro::desktop::enforcer {

inline constexpr std::string_view kProfileDirectorySwitch = "--profile-directory=";

// Starts PROGRAM (a Windows path exactly as App Paths holds it) with ARGUMENTS (after the program's own
// name), not waited for; the error is the system's text.
using BrowserStarter =
    std::function<Status(const std::string& program, const std::vector<std::string>& arguments)>;

struct OpenUrlSources {
  platform::Registry& registry;                               // App Paths
  std::function<ProfileList(std::string_view exe)> profiles;  // the profile check
  std::span<const std::string> allowed_url_prefixes;          // tested in order, byte for byte
  BrowserStarter start;
};

struct OpenUrlRequest {
  std::string exe;
  std::string url;
  std::optional<std::string> profile;
};

// Starts the browser named by EXE (trimmed, lower-cased) with the URL, for Chrome, Edge and Brave in PROFILE
// when one is given. Fails, before anything is started, with "Nicht unterstützter Browser: …", "Nicht
// erlaubte URL: …", "Browser-Pfad für … nicht gefunden" or "Unbekanntes Profil: …", in that order of
// checking; a start that fails with "Konnte … nicht öffnen: <system error>".
Status open_url_in_browser(const OpenUrlRequest& request, const OpenUrlSources& sources);

// The browser as a program of its own: a process that is not waited for, in no relation to this one that
// could leave a zombie, with no shell between.
Status start_browser_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace vantoro::desktop::enforcer
