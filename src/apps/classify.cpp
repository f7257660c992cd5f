/*
 * Decides for each found executable whether a shortcut or AppsFolder entry starts it and which
 * category it belongs to, then writes one count line per category that occurs.
 * build_classification_context gathers uninstall commands from registry evidence first. It then
 * gathers start points from shortcut and AppsFolder evidence, checked against those commands, and
 * last the folders the environment names. category_of applies fixed rules in order, and
 * command_key and installer_identity are the forms in which commands are compared.
 */
#include "apps/classify.h"

#include <algorithm>
#include <array>
#include <map>

#include "apps/command_text.h"
#include "apps/pathutil.h"
#include "apps/pe.h"
#include "apps/report_text.h"
#include "shared/text/unicode.h"

namespace vantoro::apps {

namespace {

// The code between the braces, so the closing brace sits 37 bytes after the opening one.
constexpr std::size_t kProductCodeLength = 36;
constexpr std::size_t kKeyWidth = 24;
constexpr std::size_t kCountWidth = 5;

struct Location {
  std::string_view variable;
  std::string_view subfolder;  // empty: the folder itself
};

// Executables at or below these folders are maintenance or installers whatever else holds; two
// entries can name the same folder, so the keys are deduplicated after building.
constexpr std::array<Location, 6> kLocations = {{
    {"TEMP", ""},
    {"USERPROFILE", "Downloads"},
    {"ProgramData", "Package Cache"},
    {"WINDIR", "Installer"},
    {"LOCALAPPDATA", "Temp"},
    {"WINDIR", "SoftwareDistribution"},
}};

// Only the character set is checked, so 36 hyphens, or 36 hex digits without hyphens, also pass.
bool is_product_code_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

bool holds(const std::vector<AppSource>& sources, AppSource source) {
  return std::find(sources.begin(), sources.end(), source) != sources.end();
}

bool is_at_or_below(std::string_view key, std::string_view folder) {
  return key == folder ||
         (key.size() > folder.size() && key.starts_with(folder) && key[folder.size()] == '\\');
}

// Each executable an uninstall command names becomes an uninstaller key; the command is kept as
// its command key and, with a product code, as its installer identity, so other switches for the
// same product still match.
void add_uninstall_command(ClassificationContext& context, std::string_view command) {
  for (const auto& path : extract_exe_paths(command))
    context.uninstaller_keys.insert(normalize_path_key(path));
  context.uninstall_commands.insert(command_key(command));
  if (auto identity = installer_identity(command)) context.uninstall_commands.insert(std::move(*identity));
}

void add_start_point(ClassificationContext& context, const AppEvidence& item) {
  const std::string& exe = *item.exe();
  std::string command = lossy_text(exe);
  if (item.arguments()) command += " " + *item.arguments();
  // A shortcut that runs an uninstall command, word for word apart from quotes, spacing and case
  // or by the same executable name and product codes, is no start point, so its target keeps the
  // uninstaller rule.
  if (context.uninstall_commands.contains(command_key(command))) return;
  if (auto identity = installer_identity(command); identity && context.uninstall_commands.contains(*identity))
    return;
  std::string target = exe;
  const std::string file_name = file_name_lower(exe);
  // For these launcher names the start point is the program the arguments make it start; when
  // nothing resolves, the launcher's own path is kept.
  if (file_name == "update.exe" || file_name == "updater.exe") {
    if (auto launched = resolve_squirrel_target(exe, item.arguments().value_or("")))
      target = std::move(*launched);
  }
  context.start_point_keys.insert(normalize_path_key(target));
}

// First match decides: a start point in Downloads is still maintenance, a console program with a
// shortcut is NotEnforceable, and hidden or system executables need a start point to become
// applications.
AppCategory category_of(const AppCandidate& candidate, const ClassificationContext& context,
                        bool start_point) {
  const std::string key = normalize_path_key(candidate.path);
  const bool in_location =
      std::any_of(context.location_keys.begin(), context.location_keys.end(),
                  [&](const std::string& folder) { return is_at_or_below(key, folder); });
  const bool uninstaller = context.uninstaller_keys.contains(key);
  const bool system = key.find(R"(\systemapps\)") != std::string::npos ||
                      (context.system_key && is_at_or_below(key, *context.system_key));
  const bool registered =
      holds(candidate.sources, AppSource::Registry) || holds(candidate.sources, AppSource::Msix);

  if (in_location) return AppCategory::MaintenanceOrInstaller;
  if (uninstaller && !start_point) return AppCategory::MaintenanceOrInstaller;
  if (candidate.subsystem == kConsoleSubsystem) return AppCategory::NotEnforceable;
  if (!candidate.declared) return AppCategory::FoundWithoutDeclaration;
  if ((system || candidate.hidden) && !start_point) return AppCategory::SystemComponent;
  if (registered || start_point) return AppCategory::Application;
  return AppCategory::AuxiliaryExecutable;
}

}  // namespace

std::string command_key(std::string_view text) {
  std::string joined;
  for (const auto& word : command_words(text, false)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return text::to_lower(joined);
}

std::optional<std::string> installer_identity(std::string_view text) {
  // The braces and the code are ASCII, so byte positions serve as character positions.
  std::vector<std::string> codes;
  // Index i + 37 must exist, so text shorter than 38 bytes yields no code.
  for (std::size_t i = 0; i + kProductCodeLength + 1 < text.size(); ++i) {
    if (text[i] != '{' || text[i + kProductCodeLength + 1] != '}') continue;
    std::string_view code = text.substr(i + 1, kProductCodeLength);
    if (std::all_of(code.begin(), code.end(), is_product_code_char)) codes.push_back(text::to_lower(code));
  }
  if (codes.empty()) return std::nullopt;
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());

  const std::string lower = text::to_lower(text);
  // Only the first ".exe" counts, and the name begins after the last space, quote, tab or slash
  // before it: C:\Windows\System32\msiexec.exe /x {<code>} gives msiexec.exe|<code>.
  const std::size_t exe = lower.find(".exe");
  if (exe == std::string::npos) return std::nullopt;
  const std::size_t boundary = lower.find_last_of(" \"\t/\\", exe == 0 ? std::string::npos : exe - 1);
  const std::size_t start = exe == 0 || boundary == std::string::npos ? 0 : boundary + 1;
  std::string identity = lower.substr(start, exe + 4 - start) + "|";
  for (std::size_t i = 0; i < codes.size(); ++i) identity += (i == 0 ? "" : ",") + codes[i];
  return identity;
}

ClassificationContext build_classification_context(const std::vector<AppEvidence>& evidence,
                                                   const EnvironmentLookup& environment) {
  ClassificationContext context;
  // Registry arguments are taken as uninstall commands; this pass must finish before the start
  // point pass, which skips commands found here.
  for (const auto& item : evidence) {
    if (item.source() == AppSource::Registry && item.arguments())
      add_uninstall_command(context, *item.arguments());
  }
  for (const auto& item : evidence) {
    const bool start_source = item.source() == AppSource::AppsFolder || item.source() == AppSource::Shortcuts;
    if (start_source && item.exe()) add_start_point(context, item);
  }
  for (const auto& [variable, subfolder] : kLocations) {
    auto value = environment(variable);
    if (!value) continue;
    context.location_keys.push_back(
        normalize_path_key(subfolder.empty() ? *value : join_path(*value, subfolder)));
  }
  std::sort(context.location_keys.begin(), context.location_keys.end());
  context.location_keys.erase(std::unique(context.location_keys.begin(), context.location_keys.end()),
                              context.location_keys.end());
  if (auto windir = environment("WINDIR"))
    context.system_key = normalize_path_key(join_path(*windir, "System32"));
  return context;
}

void classify_candidates(std::vector<AppCandidate>& candidates, const std::vector<AppEvidence>& evidence,
                         const EnvironmentLookup& environment, std::ostream& report) {
  const ClassificationContext context = build_classification_context(evidence, environment);
  std::map<std::string_view, std::size_t> per_category;  // byte order of the keys
  for (auto& candidate : candidates) {
    const bool reached =
        holds(candidate.sources, AppSource::AppsFolder) || holds(candidate.sources, AppSource::Shortcuts);
    // A start point needs both: the candidate was found through a shortcut or AppsFolder, and its
    // path is among the start point keys.
    candidate.start_point = reached && context.start_point_keys.contains(normalize_path_key(candidate.path));
    candidate.category = category_of(candidate, context, candidate.start_point);
    ++per_category[category_key(candidate.category)];
  }
  for (const auto& [key, count] : per_category) {
    report_line(report, pad_right(key, kKeyWidth) + " " + pad_left(count, kCountWidth));
  }
}

}  // namespace vantoro::apps
