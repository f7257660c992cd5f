#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/assets/frontend_settings.h"
#include "shared/result.h"

namespace vantoro::desktop {

struct ComposedPolicy {
  std::string text;
  // One line per setting that was empty or missing, whose source the policy therefore leaves out.
  std::vector<std::string> left_out;
};

// The policy of the front end's pages: six directives in a fixed order, the outside hosts taken from the
// build settings the front end was built with. A setting that is not an http(s) address stops the build.
Result<ComposedPolicy> compose_content_security_policy(const FrontendSettings& settings);

// The policy sent with one page: POLICY with SCRIPT_HASHES added to "script-src" and STYLE_HASHES to
// "style-src". A directive that gets nothing stays as it is, so "style-src" keeps "'unsafe-inline'" in force.
std::string page_content_security_policy(std::string_view policy,
                                         std::span<const std::string_view> script_hashes,
                                         std::span<const std::string_view> style_hashes);

}  // namespace vantoro::desktop
