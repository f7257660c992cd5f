/*
 * Renders the version back as MAJOR.MINOR.PATCH, adding "-" with the pre-release and "+" with the
 * build only when that part is non-empty.
 */
#include "desktop/context/semantic_version.h"

namespace vantoro::desktop {

std::string SemanticVersion::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + std::string(pre_release);
  if (!build.empty()) out += "+" + std::string(build);
  return out;
}

}  // namespace vantoro::desktop
