#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/enforcer/browser_gate.h"
#include "desktop/enforcer/browser_profiles.h"
#include "desktop/enforcer/open_url.h"
#include "platform/process.h"
#include "shared/result.h"

namespace vantoro::desktop::commands {

// What the protection-health and browser commands read and start besides the registry; the defaults are
// this computer's.
struct BrowserServices {
  std::function<enforcer::ProfileList(std::string_view exe)> profiles = [](std::string_view exe) {
    return enforcer::browser_discovery().list_browser_profiles(exe);
  };
  std::function<enforcer::BrowserGate&()> gate = []() -> enforcer::BrowserGate& {
    return enforcer::browser_gate();
  };
  // The running program, beside which the bridge is looked for.
  std::function<Result<std::string>()> executable_path = platform::current_executable_path;
  // The site roots a page may be opened below (the store pages and the product's own site).
  std::vector<std::string> allowed_url_prefixes;
  enforcer::BrowserStarter start_browser = enforcer::start_browser_detached;
};

}  // namespace vantoro::desktop::commands
