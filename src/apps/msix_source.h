#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/classify.h"
#include "apps/evidence.h"
#include "platform/registry.h"

// Packaged applications (MSIX, AppX): the packages registered for the user, their folders and the
// applications their manifests declare.
namespace vantoro::apps {

// One subkey per package, named by its full name.
inline constexpr std::string_view kPackageRepositoryKey =
    R"(HKEY_CURRENT_USER\Software\Classes\Local Settings\Software\Microsoft\Windows\CurrentVersion\AppModel\Repository\Packages)";

// Package family name -> package folder.
using PackageFolders = std::map<std::string, std::string>;

// The folders of the user's packages; empty when the repository cannot be read. ProgramFiles, read through
// ENVIRONMENT, gives the default package root.
PackageFolders msix_package_folders(platform::Registry& registry, const EnvironmentLookup& environment);

// The "MSIX" source: one evidence per application with an .exe that a registered package declares, packages
// in enumeration order, applications in manifest order. A repository that cannot be read is reported to
// REPORT; a package without readable manifest is passed over silently.
std::vector<AppEvidence> scan_msix_source(platform::Registry& registry, const EnvironmentLookup& environment,
                                          std::ostream& report);

// The display name an "ms-resource:" TEXT of the package FULL_NAME stands for, through the shell's indirect
// strings; nothing for another text or a resource that gives no name.
std::optional<std::string> resolve_ms_resource_name(std::string_view full_name, std::string_view text);

// The text the indirect string SOURCE stands for (SHLoadIndirectString into 512 units), untrimmed; nothing
// when it cannot be loaded or is only white space.
std::optional<std::string> load_indirect_string(std::string_view source);

}  // namespace vantoro::apps
