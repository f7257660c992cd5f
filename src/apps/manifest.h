#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Package manifests (AppxManifest.xml) and package names. A manifest is searched as text for fixed pieces of
// markup and never parsed as XML: what the scan needs is a few attributes, and a damaged manifest must still
// give what it can.
namespace vantoro::apps {

// One application a manifest declares.
struct ManifestApp {
  // The file name of EXECUTABLE, lower-cased; always ends in ".exe".
  std::string exe_name;
  // The Executable attribute with "/" made "\": a path relative to the package folder.
  std::string executable;
  // The first DisplayName attribute after the application's start tag (that of its visual elements).
  std::optional<std::string> display_name;
  // The Id attribute of the start tag, exactly as written.
  std::optional<std::string> id;
  // The application keeps itself off the app list (AppListEntry="none").
  bool hidden = false;
};

// The text of AppxManifest.xml in the package folder FOLDER; nothing when it is missing, unreadable, not a
// regular file, larger than 4 MiB or not UTF-8.
std::optional<std::string> read_package_manifest(std::string_view folder);

// The applications of MANIFEST in manifest order; one without an .exe Executable is left out.
std::vector<ManifestApp> parse_appx_manifest(std::string_view manifest);

// The value of the attribute NAME in TEXT, exactly as written (entities not decoded): the first NAME="..."
// that starts TEXT or follows white space or ":" (so "Id" never matches inside "AppId", while
// "uap:DisplayName" matches "DisplayName").
std::optional<std::string> manifest_attribute(std::string_view text, std::string_view name);

// The trimmed content of the first element <NAME>...</NAME> (without attributes) in TEXT; nothing when it
// is missing or empty.
std::optional<std::string> manifest_element_text(std::string_view text, std::string_view name);

// The family name of a package full name ("Example.Notes_2.1.0.0_x64__8a7b6c5d4e3f2" ->
// "Example.Notes_8a7b6c5d4e3f2"): its first and last "_"-separated parts; nothing without "_".
std::optional<std::string> package_family_name(std::string_view full_name);

// The package name: FULL_NAME up to its first "_" ("Example.Notes").
std::string_view package_name(std::string_view full_name);

}  // namespace vantoro::apps
