#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/category.h"
#include "apps/evidence.h"

// From evidence to executables: every piece of evidence is resolved to the existing executables it stands
// for, and all resolutions of one file merge into one candidate.
namespace vantoro::apps {

// How a resolution found its executable.
struct ResolutionMethod {
  enum class Kind : std::uint8_t {
    Direct,          // the evidence's own exe exists
    Squirrel,        // the evidence's exe is an update.exe launcher, and the program it starts was found
    CrossReference,  // an executable named by other evidence lies in this evidence's folder
    DirectoryTree,   // a GUI executable found by walking this evidence's folder
  };
  Kind kind = Kind::Direct;
  // For a cross reference: the source of the evidence that named the executable.
  AppSource via = AppSource::AppsFolder;

  static ResolutionMethod cross_reference(AppSource via) { return {Kind::CrossReference, via}; }
  bool operator==(const ResolutionMethod& other) const {
    return kind == other.kind && (kind != Kind::CrossReference || via == other.via);
  }
};

// "B0-direkt", "B0-squirrel", "B2-querverweis(<-shortcuts)", "B3-verzeichnisbaum": the CSV's "Regeln".
std::string resolution_method_text(const ResolutionMethod& method);

// The label the report counts under: the text, but one "B2-querverweis" for every cross reference.
std::string_view resolution_method_label(const ResolutionMethod& method);

// One executable for one piece of evidence (its position in the evidence list).
struct Resolution {
  std::string path;
  std::size_t evidence = 0;
  ResolutionMethod method;
};

inline constexpr std::string_view kNoTargetNoFolder = "kein Ziel und kein auffindbares Verzeichnis";
inline constexpr std::string_view kNoGuiExeInFolder = "Verzeichnis enthält keine GUI-Exe";

// Evidence that led to no executable, with one of the two reasons above.
struct Unresolved {
  std::size_t evidence = 0;
  std::string_view reason;
};

struct ResolvedTargets {
  std::vector<Resolution> resolutions;
  std::vector<Unresolved> unresolved;
};

// One executable and everything the evidence said about it.
struct AppCandidate {
  std::string path;  // spelled as the first resolution that reached it
  std::string exe;   // the lower-case file name
  std::vector<AppSource> sources;
  std::vector<ResolutionMethod> methods;
  std::vector<std::string> app_ids;
  std::vector<std::string> install_dirs;
  std::vector<std::string> package_families;
  // Display names of the evidence resolved directly or through a launcher, in resolution order.
  std::vector<std::pair<AppSource, std::string>> names;
  std::string name;
  std::string name_origin = "dateiname";
  std::optional<std::uint16_t> subsystem;
  bool hidden = false;
  bool start_point = false;
  // Reached by some method other than walking a folder.
  bool declared = false;
  AppCategory category = AppCategory::Application;
};

// Resolves every piece of EVIDENCE, in order, and writes the report's index, per-method and unresolved lines.
ResolvedTargets resolve_candidate_targets(const std::vector<AppEvidence>& evidence, std::ostream& report);

// One candidate per executable (by normalize_path_key), in the order their paths first appear among
// RESOLUTIONS, which must come from the same EVIDENCE. Writes one report line.
std::vector<AppCandidate> build_path_index(const std::vector<Resolution>& resolutions,
                                           const std::vector<AppEvidence>& evidence, std::ostream& report);

// The program that a Squirrel LAUNCHER (update.exe) starts with ARGUMENTS ("--processStart App.exe"): the
// newest file of that name in the launcher's folder, two levels deep; nothing when there is none.
std::optional<std::string> resolve_squirrel_target(std::string_view launcher, std::string_view arguments);

// Paths compared part by part: the drive letter without regard to case, every other part as bytes; repeated
// and trailing separators and "." do not count; a path that is a leading part of another sorts first.
int compare_paths(std::string_view a, std::string_view b);
bool same_path(std::string_view a, std::string_view b);

}  // namespace vantoro::apps
