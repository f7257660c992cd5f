/*
 * Finds the service's install folder and checks whether a process runs a given executable from it,
 * by comparing lower-cased full image paths. Image paths are read through platform::Process. A
 * path whose UTF-16 length would not fit the system query's buffer counts as unreadable. The
 * snapshot helpers lower-case executable names, so running_ui_pids can match names cheaply first
 * and open only the matching processes to check their full path.
 */
#include "service/runtime/processes.h"

#include "platform/process.h"
#include "platform/winpath.h"
#include "service/runtime/settings.h"
#include "shared/text/unicode.h"

namespace vantoro::service {
namespace {

// The image-path buffer of the system query holds this many UTF-16 units, the NUL included.
constexpr std::size_t kImagePathUnits = 1024;

// Counts the UTF-16 units of UTF-8 text: each non-continuation byte starts one unit, and a
// four-byte lead adds a second one. Example: "aé😀" gives 1 + 1 + 2 = 4 units.
std::size_t utf16_units(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a character
    if ((c & 0xF8) == 0xF0) ++units;  // four-byte characters need a surrogate pair
  }
  return units;
}

}  // namespace

std::optional<std::string> install_dir() {
  auto exe = platform::current_executable_path();
  if (!exe.ok()) return std::nullopt;
  return platform::win_parent(*exe);
}

std::optional<std::string> path_beside_exe(std::string_view name) {
  auto dir = install_dir();
  if (!dir) return std::nullopt;
  return platform::win_join(*dir, name);
}

std::optional<std::string> lower_case_image(std::uint32_t pid) {
  auto process = platform::Process::open(pid);
  if (!process.ok()) return std::nullopt;
  return lower_case_image(process->image_path());
}

std::optional<std::string> lower_case_image(const Result<std::string>& image_path) {
  // A path of 1024 units or more would not fit the buffer together with its NUL, so it yields
  // none.
  if (!image_path.ok() || utf16_units(*image_path) >= kImagePathUnits) return std::nullopt;
  return text::to_lower(*image_path);
}

bool image_names(const std::string& lower_case_image, std::string_view name,
                 const std::optional<std::string>& service_dir) {
  return service_dir && lower_case_image == text::to_lower(platform::win_join(*service_dir, name));
}

bool process_image_is(std::uint32_t pid, std::string_view name,
                      const std::optional<std::string>& service_dir) {
  if (!service_dir) return false;
  const auto image = lower_case_image(pid);
  return image && image_names(*image, name, service_dir);
}

bool process_image_is(std::uint32_t pid, std::string_view name) {
  return process_image_is(pid, name, install_dir());
}

std::vector<platform::ProcessEntry> snapshot_processes() {
  std::vector<platform::ProcessEntry> entries = platform::snapshot_processes();
  for (platform::ProcessEntry& entry : entries) entry.exe = text::to_lower(entry.exe);
  return entries;
}

std::set<std::string> running_exe_set() {
  std::set<std::string> names;
  for (platform::ProcessEntry& entry : snapshot_processes()) names.insert(std::move(entry.exe));
  return names;
}

std::vector<std::uint32_t> running_ui_pids(const std::vector<platform::ProcessEntry>& entries) {
  const auto dir = install_dir();
  std::vector<std::uint32_t> pids;
  for (const platform::ProcessEntry& entry : entries) {
    // The cheap name test comes first, so only processes named vantoro.exe are opened to read
    // their image path.
    if (entry.exe == kAppExe && process_image_is(entry.pid, kAppExe, dir)) pids.push_back(entry.pid);
  }
  return pids;
}

}  // namespace vantoro::service
