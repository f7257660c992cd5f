/*
 * Resolves each piece of evidence to executable paths and merges those into candidates.
 * resolve_candidate_targets first builds an index of the existing executables that evidence names,
 * sorted by normalized key with one entry per file; resolve_one then tries the evidence's own exe
 * (through a Squirrel launcher where it can), else indexed executables inside its folder, else a
 * walk of that folder for GUI executables. build_path_index groups the resulting resolutions by
 * path key into AppCandidate records in first-appearance order.
 */
#include "apps/candidate.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "apps/command_text.h"
#include "apps/pathutil.h"
#include "apps/pe.h"
#include "apps/report_text.h"
#include "platform/files.h"
#include "shared/text/unicode.h"

namespace vantoro::apps {

namespace {

constexpr unsigned kWalkDepth = 2;
// Passed to retain_gui_exes; the tests expect the first twelve GUI executables in path order.
constexpr std::size_t kMostGuiExesPerFolder = 12;
// A report line is the label padded to 22, a space and the count right-aligned in 5: "B0-direkt"
// gets 13 spaces, then one space, then "  122".
constexpr std::size_t kLabelWidth = 22;
constexpr std::size_t kCountWidth = 5;

// One existing executable that evidence names directly.
struct IndexEntry {
  // Normalized with normalize_path_key for sorting and matching; path keeps the evidence's
  // spelling.
  std::string key;
  std::string path;
  AppSource source;
};

// Callers pass the lower-case file name, so "Update.exe" matches too.
bool is_launcher_name(std::string_view file_name) {
  return file_name == "update.exe" || file_name == "updater.exe";
}

// An evidence's exe that counts: an existing file, or for the package sources a path in a package folder,
// which a normal account may not be allowed to look into.
bool accepted_exe(const AppEvidence& evidence) {
  if (!evidence.exe()) return false;
  const std::string& exe = *evidence.exe();
  // Checked against the file system on every call, both for the index and again in resolve_one.
  if (is_existing_file(exe)) return true;
  const bool package_source =
      evidence.source() == AppSource::AppsFolder || evidence.source() == AppSource::Msix;
  return package_source && is_packaged_app_path(exe);
}

std::vector<IndexEntry> build_exe_index(const std::vector<AppEvidence>& evidence) {
  std::vector<IndexEntry> index;
  for (const auto& item : evidence) {
    if (accepted_exe(item)) index.push_back({normalize_path_key(*item.exe()), *item.exe(), item.source()});
  }
  // The stable sort keeps evidence order among equal keys, so unique keeps the first evidence's
  // spelling and source for each file.
  std::stable_sort(index.begin(), index.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  index.erase(
      std::unique(index.begin(), index.end(), [](const auto& a, const auto& b) { return a.key == b.key; }),
      index.end());
  return index;
}

// The folder in which to look for the evidence's program: its install folder, else the folder of an
// executable its command text names, when that exists.
std::optional<std::string> folder_to_search(const AppEvidence& evidence) {
  // An install folder is taken as it stands; only a folder derived from the command text must
  // exist.
  if (evidence.install_dir()) return evidence.install_dir();
  if (!evidence.arguments()) return std::nullopt;
  auto exe = extract_exe_path(*evidence.arguments());
  if (!exe) return std::nullopt;
  auto parent = parent_folder(*exe);
  if (!parent || !is_existing_folder(*parent)) return std::nullopt;
  return parent;
}

std::vector<std::string> sorted_exe_files(std::string_view folder) {
  std::vector<std::string> files;
  collect_exe_files(folder, kWalkDepth, files);
  std::stable_sort(files.begin(), files.end(),
                   [](const std::string& a, const std::string& b) { return compare_paths(a, b) < 0; });
  return files;
}

void resolve_one(const AppEvidence& item, std::size_t position, const std::vector<IndexEntry>& index,
                 ResolvedTargets& out) {
  using Kind = ResolutionMethod::Kind;
  if (accepted_exe(item)) {
    const std::string& exe = *item.exe();
    // A launcher whose program cannot be found falls through to a direct resolution of the
    // launcher itself.
    if (is_launcher_name(file_name_lower(exe)) && item.arguments()) {
      if (auto target = resolve_squirrel_target(exe, *item.arguments())) {
        out.resolutions.push_back({std::move(*target), position, {Kind::Squirrel}});
        return;
      }
    }
    out.resolutions.push_back({exe, position, {Kind::Direct}});
    return;
  }
  auto folder = folder_to_search(item);
  if (!folder) {
    out.unresolved.push_back({position, kNoTargetNoFolder});
    return;
  }
  const std::string key = normalize_path_key(*folder);
  bool found = false;
  for (const auto& entry : index) {
    // The separator check keeps a folder from matching a sibling that merely shares its prefix:
    // for the folder ...\Foo, the key ...\Foo2\Foo2.exe starts with it but continues with "2".
    const bool inside =
        entry.key.size() > key.size() && entry.key.starts_with(key) && entry.key[key.size()] == '\\';
    if (entry.key == key || inside) {
      // Every indexed executable at any depth below is added, in key order, credited to the source
      // the index kept for it.
      out.resolutions.push_back({entry.path, position, ResolutionMethod::cross_reference(entry.source)});
      found = true;
    }
  }
  if (found) return;
  // The folder is walked only when the index had nothing inside it.
  auto gui = retain_gui_exes(sorted_exe_files(*folder), kMostGuiExesPerFolder);
  if (gui.empty()) {
    out.unresolved.push_back({position, kNoGuiExeInFolder});
    return;
  }
  for (auto& path : gui) out.resolutions.push_back({std::move(path), position, {Kind::DirectoryTree}});
}

template <class T>
void append_once(std::vector<T>& list, const T& value) {
  // Keeps first-appearance order; for methods, ResolutionMethod's operator== makes cross
  // references from different sources distinct.
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

void merge_into(AppCandidate& candidate, const Resolution& resolution, const AppEvidence& item) {
  using Kind = ResolutionMethod::Kind;
  append_once(candidate.sources, item.source());
  append_once(candidate.methods, resolution.method);
  if (item.app_id()) append_once(candidate.app_ids, *item.app_id());
  // Folders are de-duplicated with same_path, so C:\App and c:/App/ count once, in the first
  // spelling.
  if (const auto& dir = item.install_dir()) {
    const bool known = std::any_of(candidate.install_dirs.begin(), candidate.install_dirs.end(),
                                   [&](const std::string& other) { return same_path(other, *dir); });
    if (!known) candidate.install_dirs.push_back(*dir);
  }
  if (item.package_family()) append_once(candidate.package_families, *item.package_family());
  // One hidden piece of evidence hides the candidate for good.
  if (item.hidden()) candidate.hidden = true;
  // Cross references and walks reach files the evidence does not name, so they lend no display
  // name.
  const bool named_directly =
      resolution.method.kind == Kind::Direct || resolution.method.kind == Kind::Squirrel;
  if (named_directly && item.name()) candidate.names.emplace_back(item.source(), *item.name());
}

bool is_start_switch(std::string_view word) {
  return equals_ignoring_ascii_case(word, "--processstart") ||
         equals_ignoring_ascii_case(word, "--processstartandwait");
}

// The lower-case file name a switch value names, when it is an executable's.
std::optional<std::string> launched_name(std::string value) {
  // For "app-1.2.0/CHAT.EXE" the folder part is dropped and "chat.exe" is returned; "Chat" without
  // the extension gives nothing.
  std::replace(value.begin(), value.end(), '/', '\\');
  const std::size_t slash = value.rfind('\\');
  std::string name = text::to_lower(slash == std::string::npos ? value : value.substr(slash + 1));
  if (!name.ends_with(".exe")) return std::nullopt;
  return name;
}

std::optional<std::string> launched_name_in(std::string_view arguments) {
  const auto words = command_words(arguments, true);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A word "switch=value" counts only when its switch part is a start switch; a value that names
    // no executable lets the search go on.
    if (const std::size_t equals = word.find('='); equals != std::string::npos) {
      if (!is_start_switch(std::string_view(word).substr(0, equals))) continue;
      if (auto name = launched_name(word.substr(equals + 1))) return name;
    } else if (is_start_switch(word)) {
      // A start switch as the last word has no value, and the search ends with nothing.
      if (i + 1 >= words.size()) return std::nullopt;
      // The pre-increment consumes the value so it is not itself tested as a switch.
      if (auto name = launched_name(words[++i])) return name;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string resolution_method_text(const ResolutionMethod& method) {
  if (method.kind == ResolutionMethod::Kind::CrossReference) {
    return "B2-querverweis(<-" + std::string(source_key(method.via)) + ")";
  }
  return std::string(resolution_method_label(method));
}

std::string_view resolution_method_label(const ResolutionMethod& method) {
  switch (method.kind) {
    case ResolutionMethod::Kind::Direct:
      return "B0-direkt";
    case ResolutionMethod::Kind::Squirrel:
      return "B0-squirrel";
    case ResolutionMethod::Kind::CrossReference:
      return "B2-querverweis";
    case ResolutionMethod::Kind::DirectoryTree:
      return "B3-verzeichnisbaum";
  }
  return "";
}

ResolvedTargets resolve_candidate_targets(const std::vector<AppEvidence>& evidence, std::ostream& report) {
  const std::vector<IndexEntry> index = build_exe_index(evidence);
  report_line(report, "Pfadindex: " + std::to_string(index.size()) + " existierende Exe-Vollpfade");

  ResolvedTargets out;
  for (std::size_t i = 0; i < evidence.size(); ++i) resolve_one(evidence[i], i, index, out);

  // Only labels that occur get a line, so with no resolutions just the index and unresolved lines
  // are written.
  std::map<std::string_view, std::size_t> per_label;  // byte order of the labels
  for (const auto& resolution : out.resolutions) ++per_label[resolution_method_label(resolution.method)];
  for (const auto& [label, count] : per_label) {
    report_line(report, pad_right(label, kLabelWidth) + " " + pad_left(count, kCountWidth) + " Zuordnungen");
  }
  report_line(report, "unaufgelöst: " + std::to_string(out.unresolved.size()) +
                          " Belege (werden gemeldet, nicht verworfen)");
  return out;
}

std::vector<AppCandidate> build_path_index(const std::vector<Resolution>& resolutions,
                                           const std::vector<AppEvidence>& evidence, std::ostream& report) {
  std::vector<AppCandidate> candidates;
  std::unordered_map<std::string, std::size_t> by_key;
  for (const auto& resolution : resolutions) {
    const AppEvidence& item = evidence.at(resolution.evidence);  // a position outside ends the scan
    // try_emplace inserts only for a new key, handing it the next candidate position; a known key
    // keeps its slot.
    auto [slot, created] = by_key.try_emplace(normalize_path_key(resolution.path), candidates.size());
    if (created) {
      AppCandidate candidate;
      candidate.path = resolution.path;
      candidate.exe = file_name_lower(resolution.path);
      candidates.push_back(std::move(candidate));
    }
    merge_into(candidates[slot->second], resolution, item);
  }
  for (auto& candidate : candidates) {
    // Decided after all merging, from every method the candidate gathered.
    candidate.declared =
        std::any_of(candidate.methods.begin(), candidate.methods.end(),
                    [](const auto& method) { return method.kind != ResolutionMethod::Kind::DirectoryTree; });
  }
  report_line(report, std::to_string(resolutions.size()) + " Zuordnungen → " +
                          std::to_string(candidates.size()) + " eindeutige Vollpfade");
  return candidates;
}

std::optional<std::string> resolve_squirrel_target(std::string_view launcher, std::string_view arguments) {
  const auto name = launched_name_in(arguments);
  if (!name) return std::nullopt;
  const auto folder = parent_folder(launcher);
  if (!folder) return std::nullopt;
  std::optional<std::string> chosen;
  std::optional<platform::FileInfo> chosen_info;
  // Paths come in compare_paths order, which makes the "later in path order" of a tie well
  // defined.
  for (auto& path : sorted_exe_files(*folder)) {
    if (file_name_lower(path) != *name) continue;
    auto info = platform::file_info_following_links(path);
    // The newest wins, the later in path order on a tie; a file of unknown age never beats a known one.
    const bool newer = !chosen || !chosen_info || (info.ok() && info->modified >= chosen_info->modified);
    // When the chosen file's age is unknown, the next match of that name always replaces it.
    if (newer) {
      chosen = std::move(path);
      chosen_info = info.ok() ? std::optional(*info) : std::nullopt;
    }
  }
  return chosen;
}

int compare_paths(std::string_view a, std::string_view b) {
  const auto ca = path_components(a);
  const auto cb = path_components(b);
  // The three-way result of the part lists is folded to -1, 0 or 1.
  const auto order = std::lexicographical_compare_three_way(ca.begin(), ca.end(), cb.begin(), cb.end());
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool same_path(std::string_view a, std::string_view b) { return compare_paths(a, b) == 0; }

}  // namespace vantoro::apps
