#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/result.h"

// Windows paths are text in the logic: a drive letter, "\" and "/" both separators, names compared without
// regard to letter case. Only the platform layer turns them into paths of this machine (platform/paths.h).
namespace vantoro::platform {

// A drive path taken apart: the upper-case drive letter and the names below the drive's root, with "."
// dropped and
// ".." applied (never above the root).
struct WinPath {
  char drive = 'C';
  std::vector<std::string> names;

  // "C:\ProgramData\Vantoro": backslashes, no trailing separator except for the bare root "C:\".
  std::string text() const;
};

// Reads "C:\a\b", "c:/a/b", "C:" and the long-path form "\\?\C:\a". Relative paths, UNC paths and device
// paths are refused.
Result<WinPath> parse_win_path(std::string_view path);

bool is_win_separator(char c);

// BASE and NAME joined with one "\" between them.
std::string win_join(std::string_view base, std::string_view name);

// Everything before the last separator ("C:\a\b" -> "C:\a", "C:\a" -> "C:\"); nothing for a drive root or a
// text without separator.
std::optional<std::string> win_parent(std::string_view path);

// The last name of the path ("C:\a\b.exe" -> "b.exe").
std::string_view win_file_name(std::string_view path);

// Unicode lower-casing (full case mapping, no locale), the way the system compares names.
std::string win_lower(std::string_view text);

// The order in which Windows lists names (the registry's subkeys, an NTFS folder): by the names upper-cased
// one UTF-16 unit at a time (simple case mapping), compared unit by unit, a name that is a leading part of
// another first. Names equal in that form (possible on this machine's file systems) follow their bytes.
bool win_name_less(std::string_view a, std::string_view b);

// Sorts NAMES into that order.
void sort_win_names(std::vector<std::string>& names);

// True when both texts name the same path: same drive and names, ignoring letter case and separator style.
bool win_paths_equal(std::string_view a, std::string_view b);

}  // namespace vantoro::platform
