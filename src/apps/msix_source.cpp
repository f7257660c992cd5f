/*
 * Finds packaged applications through the package repository key in the registry. Each subkey name
 * is a package full name; its folder is its PackageRootFolder value, or a place under the default
 * package root. scan_msix_source reads each folder's manifest and turns every declared application
 * into one Msix evidence. display_name names it, resolving ms-resource references through
 * load_indirect_string. msix_package_folders applies the same folder rule to map family names to
 * folders.
 */
#include "apps/msix_source.h"

#include "apps/manifest.h"
#include "apps/pathutil.h"
#include "apps/registry_source.h"
#include "apps/report_text.h"
#include "platform/shell.h"
#include "shared/text/unicode.h"

namespace vantoro::apps {

namespace {

constexpr std::string_view kDefaultPackageRoot = R"(C:\Program Files\WindowsApps)";
constexpr std::string_view kMsResource = "ms-resource:";
constexpr std::string_view kMsResourceAuthority = "ms-resource://";
// The size limit passed to platform::load_indirect_string for one resolved name.
constexpr std::size_t kIndirectStringUnits = 512;

std::string default_package_root(const EnvironmentLookup& environment) {
  // ProgramFiles from the environment when it is set, else the fixed path above.
  if (auto program_files = environment("ProgramFiles")) return join_path(*program_files, "WindowsApps");
  return std::string(kDefaultPackageRoot);
}

// The package's "PackageRootFolder" when it names a folder, else its place under the default root.
std::string package_folder(const std::string& full_name, const std::vector<platform::NamedRegValue>& values,
                           const std::string& default_root) {
  if (auto root = registry_text(values, "PackageRootFolder")) {
    // The value is trimmed before the test. A missing, blank or non-existing folder falls back to
    // DEFAULT_ROOT\FULL_NAME.
    const std::string_view folder = text::trim_white_space(*root);
    if (is_existing_folder(folder)) return std::string(folder);
  }
  return join_path(default_root, full_name);
}

// The first usable display name among CHOICES: a resolved resource, or a text that is no resource reference.
std::optional<std::string> display_name(const std::string& full_name,
                                        std::initializer_list<const std::optional<std::string>*> choices) {
  // A reference that resolves wins at once. An unresolved one, or text starting with "@", is
  // skipped, so "ms-resource:AppName" without a resolution passes to the next choice.
  for (const auto* choice : choices) {
    if (!*choice) continue;
    const std::string& text = **choice;
    if (auto resolved = resolve_ms_resource_name(full_name, text)) return resolved;
    if (!text::trim_white_space(text).empty() && !text.starts_with(kMsResource) && !text.starts_with('@')) {
      return text;
    }
  }
  return std::nullopt;
}

// "Example.Notes" -> "Notes": what is left of the package name when nothing else names the application.
std::string_view last_name_part(std::string_view package) { return package.substr(package.rfind('.') + 1); }

// Reads the package's manifest once and adds one evidence per declared application. A package
// whose manifest cannot be read adds nothing.
void add_package_apps(const std::string& full_name, const std::vector<platform::NamedRegValue>& values,
                      const std::string& default_root, std::vector<AppEvidence>& out) {
  const std::string folder = package_folder(full_name, values, default_root);
  auto manifest = read_package_manifest(folder);
  if (!manifest) return;
  const auto family = package_family_name(full_name);
  const auto registry_name = registry_text(values, "DisplayName");
  const auto manifest_name = manifest_element_text(*manifest, "DisplayName");
  for (const auto& app : parse_appx_manifest(*manifest)) {
    // The origin is FULL_NAME!Id, or FULL_NAME!exe name when the application has no Id.
    AppEvidence evidence(full_name + "!" + app.id.value_or(app.exe_name), AppSource::Msix);
    // Choices in order: the application's own DisplayName, the registry's, then the manifest's
    // Properties DisplayName. Failing all, the last dot-separated part of the package name is
    // used: "Notes" for "Example.Notes".
    evidence.set_name(display_name(full_name, {&app.display_name, &registry_name, &manifest_name})
                          .value_or(std::string(last_name_part(package_name(full_name)))));
    // Executable is relative to the package folder: app\Bin\Tool.EXE becomes
    // FOLDER\app\Bin\Tool.EXE.
    evidence.set_exe(join_path(folder, app.executable));
    evidence.set_install_dir(folder);
    // The app user model id is FAMILY!Id, for example Example.Notes_8a7b6c5d4e3f2!App. It is set
    // only when both parts exist.
    if (family && app.id) evidence.set_app_id(*family + "!" + *app.id);
    if (family && !family->empty()) evidence.set_package_family(*family);
    evidence.set_hidden(app.hidden);
    out.push_back(std::move(evidence));
  }
}

}  // namespace

// Full names without "_" and packages whose values cannot be read are skipped. When two packages
// share a family, the one enumerated later replaces the earlier folder.
PackageFolders msix_package_folders(platform::Registry& registry, const EnvironmentLookup& environment) {
  PackageFolders folders;
  auto packages = registry.subkeys(kPackageRepositoryKey);
  if (!packages) return folders;
  const std::string default_root = default_package_root(environment);
  for (const auto& full_name : *packages) {
    auto family = package_family_name(full_name);
    if (!family) continue;
    auto values = registry.values(std::string(kPackageRepositoryKey) + "\\" + full_name);
    if (!values) continue;
    folders[*family] = package_folder(full_name, *values, default_root);
  }
  return folders;
}

std::vector<AppEvidence> scan_msix_source(platform::Registry& registry, const EnvironmentLookup& environment,
                                          std::ostream& report) {
  auto packages = registry.subkeys(kPackageRepositoryKey);
  if (!packages) {
    // Only an unreadable repository is reported; skipped packages are not.
    report_line(report, "MSIX-Repository nicht lesbar — Quelle übersprungen");
    return {};
  }
  const std::string default_root = default_package_root(environment);
  std::vector<AppEvidence> out;
  for (const auto& full_name : *packages) {
    auto values = registry.values(std::string(kPackageRepositoryKey) + "\\" + full_name);
    // A package whose values cannot be read is passed over without a report line.
    if (values) add_package_apps(full_name, *values, default_root, out);
  }
  return out;
}

std::optional<std::string> resolve_ms_resource_name(std::string_view full_name, std::string_view text) {
  // Text that is no ms-resource reference gives nothing, so callers can try it as plain text.
  if (!text.starts_with(kMsResource)) return std::nullopt;
  std::vector<std::string> references;
  // A reference with its own authority ("ms-resource://Package/...") is tried as written.
  if (text.size() > kMsResourceAuthority.size() && text.starts_with(kMsResourceAuthority) &&
      text[kMsResourceAuthority.size()] != '/') {
    references.emplace_back(text);
  } else {
    std::string_view resource = text.substr(kMsResource.size());
    while (resource.starts_with('/')) resource.remove_prefix(1);
    const std::string base = std::string(kMsResourceAuthority) + std::string(package_name(full_name)) + "/";
    const std::string plain = base + std::string(resource);
    const std::string in_resources = base + "resources/" + std::string(resource);
    // A bare name usually lives in the package's "resources" map; a path names its map itself.
    if (resource.find('/') != std::string_view::npos) {
      references = {plain, in_resources};
    } else {
      references = {in_resources, plain};
    }
  }
  for (const auto& reference : references) {
    // Each reference is wrapped as @{FULL_NAME?REFERENCE}, and the first that loads a nonblank
    // text is returned.
    if (auto name = load_indirect_string("@{" + std::string(full_name) + "?" + reference + "}")) return name;
  }
  return std::nullopt;
}

std::optional<std::string> load_indirect_string(std::string_view source) {
  auto text = platform::load_indirect_string(source, kIndirectStringUnits);
  // A blank result counts as none; a nonblank one is returned as loaded, without trimming.
  if (!text || text::trim_white_space(*text).empty()) return std::nullopt;
  return std::move(*text);
}

}  // namespace vantoro::apps
