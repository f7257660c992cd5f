/*
 * Turns the entries of the Uninstall keys in three registry views into evidence. kViews pairs each
 * label with a key path and hands them, together with read_entry, to read_registry_views, which
 * supplies each subkey's name and values. read_entry names the evidence "label\subkey" and copies
 * the display name, a trimmed install location, the icon text and the executable inside it, and
 * the uninstall command. Values that are missing leave their fields unset.
 */
#include "apps/uninstall_source.h"

#include <array>

#include "apps/registry_source.h"
#include "shared/text/unicode.h"

namespace vantoro::apps {

namespace {

// The labels begin each evidence's origin; a subkey Foo under the 32-bit view becomes
// "HKLM32\Foo".
constexpr std::array<RegistryView, 3> kViews = {{
    {"HKLM64", R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)"},
    {"HKLM32", R"(HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall)"},
    {"HKCU", R"(HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)"},
}};

// The executable of an icon reference such as "C:\App\app.exe",0: the part before the first comma.
std::optional<std::string> icon_executable(std::string_view icon) {
  // find gives npos when there is no comma, and substr(0, npos) keeps the whole text. So
  // "C:\App\app.exe",0 becomes "C:\App\app.exe" with its quotes, and unquoted_executable decides
  // whether that names an executable.
  return unquoted_executable(icon.substr(0, icon.find(',')));
}

// The raw DisplayIcon text is kept as the raw target even when no executable can be taken from it.
// UninstallString is stored as the arguments.
AppEvidence read_entry(const RegistryView& view, const std::string& subkey,
                       const std::vector<platform::NamedRegValue>& values) {
  AppEvidence evidence(std::string(view.label) + "\\" + subkey, AppSource::Registry);
  if (auto name = registry_text(values, "DisplayName")) evidence.set_name(*name);
  if (auto location = registry_text(values, "InstallLocation")) {
    evidence.set_install_dir(text::trim_white_space(*location));
  }
  if (auto icon = registry_text(values, "DisplayIcon")) {
    evidence.set_raw_target(*icon);
    if (auto exe = icon_executable(*icon)) evidence.set_exe(std::move(*exe));
  }
  if (auto uninstall = registry_text(values, "UninstallString")) evidence.set_arguments(*uninstall);
  return evidence;
}

}  // namespace

std::vector<AppEvidence> scan_uninstall_source(platform::Registry& registry) {
  return read_registry_views(registry, kViews, read_entry);
}

}  // namespace vantoro::apps
