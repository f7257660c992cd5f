/*
 * Turns every item of the shell's applications folder into an AppEvidence. enumerate_apps_folder
 * reads the package folders, then takes items one by one through read_item and stops at the first
 * shell error. read_item takes an exe from a link target when the item has one, else from the
 * manifest of a "family!id" package. scan_appsfolder_source turns an error into one report line
 * and no evidence.
 */
#include "apps/appsfolder_source.h"

#include "apps/manifest.h"
#include "apps/msix_source.h"
#include "apps/pathutil.h"
#include "apps/registry_source.h"
#include "apps/report_text.h"
#include "platform/shell.h"
#include "shared/text/unicode.h"

namespace vantoro::apps {

namespace {

// A text of the shell counts only when something is left after trimming; the text itself stays untrimmed.
std::optional<std::string> present(std::optional<std::string> text) {
  if (!text || text::trim_white_space(*text).empty()) return std::nullopt;
  return text;
}

// The executable that the application APP_ID of the package in FOLDER declares; nothing is reported when
// there is none.
std::optional<std::string> packaged_executable(const std::string& folder, std::string_view app_id) {
  auto manifest = read_package_manifest(folder);
  if (!manifest) return std::nullopt;
  for (const auto& app : parse_appx_manifest(*manifest)) {
    // The first application whose id matches APP_ID byte for byte wins, so "app" does not find
    // "App".
    if (app.id && *app.id == app_id) return join_path(folder, app.executable);
  }
  return std::nullopt;
}

Result<AppEvidence> read_item(platform::ShellItem& item, const PackageFolders& packages) {
  auto parsing_name = item.parsing_name();
  // A failure to read either name fails the item, and enumerate_apps_folder passes that on, which
  // drops the whole source.
  if (!parsing_name) return parsing_name.error();
  auto display_name = item.display_name();
  if (!display_name) return display_name.error();
  const auto identity = present(std::move(*parsing_name));

  std::optional<std::string> target, arguments;
  if (item.has_properties()) {
    target = present(item.property_text(platform::ShellProperty::LinkTargetParsingPath));
    arguments = present(item.property_text(platform::ShellProperty::LinkArguments));
  }

  AppEvidence evidence(identity.value_or(""), AppSource::AppsFolder);
  if (auto name = present(std::move(*display_name))) evidence.set_name(*name);
  if (target) {
    // Only the text before the first comma is offered to unquoted_executable, so a target such as
    // "C:\Program Files\Tool\tool.exe",0 loses its ",0"; the whole target is still kept as the raw
    // target, even when no exe comes of it.
    if (auto exe = unquoted_executable(std::string_view(*target).substr(0, target->find(',')))) {
      evidence.set_exe(std::move(*exe));
    }
    evidence.set_raw_target(*target);
  } else if (identity && identity->find('!') != std::string::npos) {
    // A packaged application: "<family>!<application id>".
    const std::size_t bang = identity->find('!');
    // Everything up to the first "!" is the family and the rest is the application id, so
    // "Pkg!A!B" gives family "Pkg" and id "A!B"; an empty family is not recorded but is still
    // looked up.
    const std::string family = identity->substr(0, bang);
    if (!family.empty()) evidence.set_package_family(family);
    if (auto folder = packages.find(family); folder != packages.end()) {
      if (auto exe = packaged_executable(folder->second, std::string_view(*identity).substr(bang + 1))) {
        evidence.set_exe(std::move(*exe));
      }
    }
  }
  if (arguments) evidence.set_arguments(*arguments);
  if (identity) evidence.set_app_id(*identity);
  return evidence;
}

}  // namespace

Result<std::vector<AppEvidence>> enumerate_apps_folder(platform::Registry& registry,
                                                       const EnvironmentLookup& environment) {
  auto items = platform::enumerate_apps_folder();
  if (!items) return items.error();
  const PackageFolders packages = msix_package_folders(registry, environment);
  std::vector<AppEvidence> out;
  while (true) {
    // next gives an error, an empty value at the end of the folder, or the next item; items
    // gathered before an error are discarded.
    auto item = (*items)->next();
    if (!item) return item.error();
    if (!*item) return out;
    auto evidence = read_item(**item, packages);
    if (!evidence) return evidence.error();
    out.push_back(std::move(*evidence));
  }
}

std::vector<AppEvidence> scan_appsfolder_source(platform::Registry& registry,
                                                const EnvironmentLookup& environment, std::ostream& report) {
  // The apartment lives until the function returns, so it spans the whole enumeration.
  const platform::ShellApartment apartment;
  auto evidence = enumerate_apps_folder(registry, environment);
  if (!evidence) {
    report_line(report, "AppsFolder nicht lesbar: " + evidence.message() + " — Quelle übersprungen");
    return {};
  }
  return std::move(*evidence);
}

}  // namespace vantoro::apps
