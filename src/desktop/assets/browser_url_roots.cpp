/*
 * Turns the three browser-link settings into site roots, in table order. An empty setting is noted
 * and skipped. An unreadable address, or one that is neither https nor loopback, fails the whole
 * call.
 */
#include "desktop/assets/browser_url_roots.h"

#include <array>
#include <string_view>

#include "desktop/assets/web_origin.h"

namespace vantoro::desktop {
namespace {

constexpr std::array<std::string_view, 3> kRootSettings = {"VITE_EXTENSION_CHROME_URL",
                                                           "VITE_EXTENSION_FIREFOX_URL", "VITE_WEBSITE_URL"};

}  // namespace

Result<BrowserUrlRoots> browser_url_roots(const FrontendSettings& settings) {
  BrowserUrlRoots out;
  for (std::string_view setting : kRootSettings) {
    const std::string_view address = settings.value(setting);
    if (address.empty()) {
      out.left_out.push_back(std::string(setting) + " is empty in mode \"" + settings.mode +
                             "\": no page below it opens in a browser");
      continue;
    }
    auto origin = parse_web_origin(address);
    if (!origin.ok()) return make_error(std::string(setting) + ": " + origin.message());
    // Plain http passes only for a loopback host.
    if (origin->scheme != "https" && !origin->is_loopback())
      return make_error(
          std::string(setting) +
          ": a browser opens only https pages, or a stand-in on this machine: " + std::string(address));
    out.roots.push_back(origin->text() + "/");
  }
  return out;
}

}  // namespace vantoro::desktop
