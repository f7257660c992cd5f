#pragma once

#include <string>
#include <vector>

#include "desktop/assets/frontend_settings.h"
#include "shared/result.h"

namespace vantoro::desktop {

struct BrowserUrlRoots {
  // In the order they are tested: the extension's store page for Chromium browsers, its add-ons page for
  // Firefox, the product's own site; each an origin with "/".
  std::vector<std::string> roots;
  // One line per setting that was empty or missing, whose site therefore opens in no browser.
  std::vector<std::string> left_out;
};

// The site roots below which the app opens pages in a browser, taken from the same settings as the page's
// own links, so both sides agree. Each must be https; plain http only for a stand-in on this machine. A
// setting that is no such address stops the build.
Result<BrowserUrlRoots> browser_url_roots(const FrontendSettings& settings);

}  // namespace vantoro::desktop
