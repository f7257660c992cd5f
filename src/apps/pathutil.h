#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Path and command-text helpers of the scan. Paths are Windows paths as text; on this machine a name may hold
// bytes that are not UTF-8, so every operation that needs text first replaces those (U+FFFD). None of them
// reports an error: a failure reads as "no result".
namespace vantoro::apps {

// PATH as text: every ill-formed UTF-8 sequence (each maximal part of one) becomes U+FFFD.
std::string lossy_text(std::string_view path);

// The key under which the scan compares paths: "/" made "\", white space at both ends and every trailing
// "\" removed, lower-cased ("C:/Program Files/Foo/ " -> "c:\program files\foo", "C:\" -> "c:").
std::string normalize_path_key(std::string_view path);

// The last name of PATH, lower-cased; empty for a root or a path ending in "..".
std::string file_name_lower(std::string_view path);

// True for a path inside a folder of packaged applications (WindowsApps, SystemApps), not the folder itself.
bool is_packaged_app_path(std::string_view path);

// The first absolute drive path of an executable in a command text ("C:\x\unins000.exe /SILENT" ->
// "C:\x\unins000.exe", with or without quotes around it).
std::optional<std::string> extract_exe_path(std::string_view text);

// Every such path, in order; the search goes on after the first ".exe" of what is left, so a path may come
// twice.
std::vector<std::string> extract_exe_paths(std::string_view text);

// The folder that holds PATH ("C:\a\b.exe" -> "C:\a", "C:\a" -> "C:\"); nothing for a root.
std::optional<std::string> parent_folder(std::string_view path);

// FOLDER and NAME joined with one "\" (none after a separator or a bare drive "C:").
std::string join_path(std::string_view folder, std::string_view name);

// Whether PATH names an existing file or folder, links followed.
bool is_existing_file(std::string_view path);
bool is_existing_folder(std::string_view path);

// One part of a path, in the order in which paths are compared: a prefix (drive "C:", "\\server\share",
// ...) sorts before the root, the root before ".", "." before "..", ".." before names.
struct PathComponent {
  enum class Kind : unsigned char { Prefix, Root, CurrentDir, ParentDir, Name };
  Kind kind = Kind::Name;
  // For a prefix: its kind's rank and its parts (the drive letter upper-cased); for a name: its bytes.
  std::string text;
  auto operator<=>(const PathComponent&) const = default;
};

// The parts of PATH; repeated separators, a trailing separator and "." below the start do not count.
std::vector<PathComponent> path_components(std::string_view path);

}  // namespace vantoro::apps
