/*
 * Maps between host paths and drive-letter paths rooted at system_root, which comes from an
 * environment variable or a default with trailing slashes trimmed. host_path walks a parsed path
 * and matches each name against its directory's entries regardless of letter case. windows_path_of
 * reverses this: a one-letter folder A to Y directly under the root becomes the drive, and
 * anything else keeps kHostDrive. pipe_host_path places pipe names as sockets under root/pipe.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cctype>
#include <cstdlib>

#include "platform/winpath.h"

namespace vantoro::platform {

namespace {

constexpr std::string_view kPipePrefix = R"(\\.\pipe\)";

bool exists_no_follow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of DIR whose name equals NAME apart from letter case, or NAME itself when there is none.
std::string resolve_name(const std::string& dir, const std::string& name) {
  // An exact hit skips reading the directory; lstat lets a dangling link still count as present.
  if (exists_no_follow(dir + "/" + name)) return name;
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return name;
  const std::string wanted = win_lower(name);
  std::string found = name;
  while (const dirent* entry = ::readdir(handle)) {
    if (win_lower(entry->d_name) == wanted) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(handle);
  return found;
}

}  // namespace

std::string system_root() {
  const char* value = std::getenv(std::string(kSystemRootVariable).c_str());
  std::string root = (value != nullptr && *value != '\0') ? value : std::string(kDefaultSystemRoot);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

Result<std::string> host_path(std::string_view win_path) {
  auto parsed = parse_win_path(win_path);
  if (!parsed) return parsed.error();
  std::string out = parsed->drive == kHostDrive ? std::string() : system_root() + "/" + parsed->drive;
  for (const auto& name : parsed->names) {
    if (name.find('\0') != std::string::npos) return make_error("Ungültiger Name im Pfad");
    out += "/" + resolve_name(out.empty() ? "/" : out, name);
  }
  if (out.empty()) out = "/";
  return out;
}

std::string windows_path_of(std::string_view host) {
  const std::string root = system_root() + "/";
  std::string_view rest = host;
  char drive = kHostDrive;
  if (host.starts_with(root) && host.size() > root.size()) {
    std::string_view below = host.substr(root.size());
    char letter = below[0];
    // With root "/r", "/r/C/x" takes drive C and rest "/x", giving "C:\x"; "/r/Cx" is no drive
    // folder and stays whole under kHostDrive.
    if (letter >= 'A' && letter <= 'Y' && (below.size() == 1 || below[1] == '/')) {
      drive = letter;
      rest = below.substr(1);
    }
  }
  std::string out{drive, ':'};
  for (char c : rest) out += c == '/' ? '\\' : c;
  // A bare drive folder such as "/r/C" yields "C:" and gets its root backslash: "C:\".
  if (out.size() == 2) out += '\\';
  return out;
}

Result<std::string> pipe_host_path(std::string_view pipe_name) {
  if (pipe_name.size() <= kPipePrefix.size() ||
      win_lower(pipe_name.substr(0, kPipePrefix.size())) != kPipePrefix) {
    return make_error("Kein Pipe-Name: " + std::string(pipe_name));
  }
  std::string_view name = pipe_name.substr(kPipePrefix.size());
  for (char c : name) {
    // Only letters, digits, '_', '-' and '.' pass, so no slash can lead out of the pipe folder,
    // and "." and ".." are refused as whole names.
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    if (!plain || name == "." || name == "..")
      return make_error("Ungültiger Pipe-Name: " + std::string(pipe_name));
  }
  std::string path = system_root() + "/pipe/" + std::string(name);
  // sun_path must also hold the terminating NUL, so the path has to be strictly shorter than it.
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return make_error("Pfad der Pipe zu lang: " + path);
  return path;
}

std::string system_tool_path(std::string_view file_name) { return win_join(kSystemToolsFolder, file_name); }

std::string registry_host_dir() { return system_root() + "/registry"; }

}  // namespace vantoro::platform
