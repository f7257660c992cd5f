#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shared/result.h"

namespace vantoro::testing {

// A shortcut as the shell saves one, written in the Shell Link binary format with the parts a test asks for:
// the header, an item list for the target, LinkInfo with the local path, StringData and the
// environment-variable block.
struct ShellLinkFile {
  // LinkInfo's local base path, and the common path suffix appended to it; no LinkInfo without a path.
  std::optional<std::string> local_path = std::nullopt;
  std::string path_suffix = {};
  // LinkInfo also holds the paths as Unicode (its longer header); otherwise only in the ANSI code page.
  bool unicode_link_info = true;
  // StringData as UTF-16 (the IsUnicode flag); otherwise in the ANSI code page.
  bool unicode_strings = true;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::string> relative_path = std::nullopt;
  std::optional<std::string> working_directory = std::nullopt;
  std::optional<std::string> arguments = std::nullopt;
  std::optional<std::string> icon_location = std::nullopt;
  // The target with its environment references (%ProgramFiles%\...), in the environment-variable block.
  std::optional<std::string> environment_target = std::nullopt;
  // The item list of the target (a "This PC" root item here), as the shell always saves one.
  bool id_list = true;
};

std::string shell_link_bytes(const ShellLinkFile& link);

// Writes LINK at the Windows path WIN_PATH, creating its folders.
Status write_shell_link(std::string_view win_path, const ShellLinkFile& link);

}  // namespace vantoro::testing
