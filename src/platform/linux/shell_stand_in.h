#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shared/result.h"

// The stand-in files of the shell on this machine, under <root>/shell/:
//
// AppsFolder.json, the items of "shell:AppsFolder" in enumeration order:
//   {"bind_error": "...",                        the folder cannot be created or bound (optional)
//    "items": [{"parsing_name": "Family!App",     the names the item gives ("" when left out), or the
//               "display_name": "Notes",          error text its call fails with instead
//               "parsing_name_error": "...", "display_name_error": "...",
//               "properties": true,              whether it offers its properties (default true)
//               "link_target": "C:\\...\\app.exe", "link_arguments": "--x",   (each optional)
//               "next_error": "..."},            the enumerator fails here instead of giving the item
//              ...]}
// No file: an empty folder. A file that cannot be read fails the bind with the reader's message.
//
// indirect_strings.json, the indirect strings the shell can load: {"@{...}": "text", ...}. A source that is
// not in it fails to load.
namespace vantoro::platform {

struct AppsFolderStandInItem {
  std::optional<std::string> parsing_name = std::nullopt;
  std::optional<std::string> display_name = std::nullopt;
  std::optional<std::string> parsing_name_error = std::nullopt;
  std::optional<std::string> display_name_error = std::nullopt;
  bool properties = true;
  std::optional<std::string> link_target = std::nullopt;
  std::optional<std::string> link_arguments = std::nullopt;
  std::optional<std::string> next_error = std::nullopt;
};

struct AppsFolderStandIn {
  std::optional<std::string> bind_error = std::nullopt;
  std::vector<AppsFolderStandInItem> items = {};
};

using IndirectStringsStandIn = std::map<std::string, std::string>;

// Writes the stand-in files (for tests and the fixture program), creating <root>/shell/.
Status write_apps_folder_stand_in(const AppsFolderStandIn& folder);
Status write_indirect_strings_stand_in(const IndirectStringsStandIn& strings);

}  // namespace vantoro::platform
