/*
 * Reads the three App Paths registry views into evidence: read_registry_views goes through each
 * view's subkeys and hands every subkey's values to read_entry, which builds one AppEvidence from
 * them.
 */
#include "apps/app_paths_source.h"

#include <array>

#include "apps/registry_source.h"
#include "shared/text/unicode.h"

namespace vantoro::apps {

namespace {

constexpr std::array<RegistryView, 3> kViews = {{
    {"HKLM64", R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths)"},
    {"HKLM32", R"(HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\App Paths)"},
    {"HKCU", R"(HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths)"},
}};

// The subkey's name without its ".exe" endings, then without its ".EXE" endings (exact case).
std::string_view name_of(std::string_view subkey) {
  while (subkey.ends_with(".exe")) subkey.remove_suffix(4);
  while (subkey.ends_with(".EXE")) subkey.remove_suffix(4);
  // Each suffix is stripped as often as it repeats, so "a.EXE.exe" gives "a", while "a.exe.EXE"
  // gives "a.exe".
  return subkey;
}

AppEvidence read_entry(const RegistryView& view, const std::string& subkey,
                       const std::vector<platform::NamedRegValue>& values) {
  std::optional<std::string> exe;
  if (auto target = registry_text(values, "")) exe = unquoted_executable(*target);  // nothing may follow
  // The origin joins the view's label and the subkey, as in HKCU\foo.exe, so equal subkeys of
  // different views stay apart.
  AppEvidence evidence(std::string(view.label) + "\\" + subkey, AppSource::AppPaths);
  evidence.set_name(name_of(subkey));
  if (exe) evidence.set_exe(std::move(*exe));
  if (auto folder = registry_text(values, "Path")) evidence.set_install_dir(text::trim_white_space(*folder));
  return evidence;
}

}  // namespace

std::vector<AppEvidence> scan_app_paths_source(platform::Registry& registry) {
  return read_registry_views(registry, kViews, read_entry);
}

}  // namespace vantoro::apps
