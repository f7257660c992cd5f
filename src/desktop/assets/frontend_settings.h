#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shared/result.h"

namespace vantoro::desktop {

// The build settings ("VITE_…") that the front end's build used, as Vite resolved them: the mode's settings
// file, with an environment variable of the same name winning.
struct FrontendSettings {
  std::string mode;
  std::map<std::string, std::string, std::less<>> values;

  // The setting's value; empty when it is missing.
  std::string_view value(std::string_view name) const;
};

// Reads what cmake/frontend-settings.mjs writes: {"mode": "…", "settings": {"VITE_…": "…", …}}.
Result<FrontendSettings> read_frontend_settings(std::string_view json_text);

}  // namespace vantoro::desktop
