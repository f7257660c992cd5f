/*
 * Runs the installed-app scan as a fixed pipeline and writes its German report line by line.
 * Evidence from each source in the table is gathered, resolved to executable paths and indexed
 * into candidates. Candidates whose file is missing, or that are protected programs, are removed,
 * and the rest are named and classified. The kept candidates then feed the offered count, the
 * start-point cross-check, the optional CSV export and finally folding, while unresolved evidence
 * is checked for alarms; each step uses the previous step's output.
 */
#include "apps/diagnostics.h"

#include <algorithm>
#include <array>
#include <iostream>

#include "apps/app_paths_source.h"
#include "apps/appsfolder_source.h"
#include "apps/candidate.h"
#include "apps/csv_export.h"
#include "apps/fold.h"
#include "apps/msix_source.h"
#include "apps/name_origin.h"
#include "apps/pathutil.h"
#include "apps/pe.h"
#include "apps/report_text.h"
#include "apps/shortcut_source.h"
#include "apps/uninstall_source.h"
#include "platform/environment.h"
#include "shared/rules/block_policy.h"
#include "shared/text/unicode.h"

namespace vantoro::apps {

namespace {

// Removal reasons. Entries hold views of these constants, and report_removed groups entries by
// comparing against them.
constexpr std::string_view kFileMissing = "Datei existiert nicht";
constexpr std::string_view kProtected = "SYSTEM_APPS";
// Width the reason is padded to before its count in the removal report.
constexpr std::size_t kReasonWidth = 24;
// Only this many alarm lines are printed; AppScanReport::alarms keeps all of them.
constexpr std::size_t kMostAlarmsShown = 20;

// Raw targets that are no executable by their nature: documents, links, shell folders, web addresses.
constexpr std::array<std::string_view, 7> kNonExeEndings = {".exe",  ".url", ".chm", ".txt",
                                                            ".html", ".htm", ".msc"};

// One removed candidate for the report: its exe name, its path as text and one of the two reason
// constants.
struct RemovedCandidate {
  std::string name;
  std::string path;
  std::string_view reason;
};

// Keeps the candidates whose file exists (or lies in a package folder, which may not be readable) and that
// are not protected programs, and reads the subsystem of those it keeps.
std::vector<AppCandidate> filter_candidates(std::vector<AppCandidate> candidates,
                                            std::vector<RemovedCandidate>& removed) {
  std::vector<AppCandidate> kept;
  for (auto& candidate : candidates) {
    // Packaged paths skip the existence test. That test comes before the protection test, so a
    // missing protected program is counted as missing.
    if (!is_packaged_app_path(candidate.path) && !is_existing_file(candidate.path)) {
      removed.push_back({candidate.exe, lossy_text(candidate.path), kFileMissing});
    } else if (rules::is_protected_executable(candidate.exe)) {
      removed.push_back({candidate.exe, lossy_text(candidate.path), kProtected});
    } else {
      // The subsystem is read only for the candidates that are kept.
      candidate.subsystem = read_pe_subsystem(candidate.path);
      kept.push_back(std::move(candidate));
    }
  }
  return kept;
}

void report_removed(const std::vector<RemovedCandidate>& removed, std::ostream& report) {
  // Groups print in this fixed order, missing first, whatever order the removals happened in; an
  // empty group prints nothing.
  for (std::string_view reason : {kFileMissing, kProtected}) {
    const auto count =
        std::count_if(removed.begin(), removed.end(), [&](const auto& r) { return r.reason == reason; });
    if (count == 0) continue;
    report_line(report, "   " + pad_right(reason, kReasonWidth) + " " + std::to_string(count));
    for (const auto& entry : removed) {
      if (entry.reason == reason) report_line(report, "      " + entry.name + " — " + entry.path);
    }
  }
}

void cross_check_start_points(const std::vector<AppCandidate>& candidates, AppScanReport& result) {
  for (const auto& candidate : candidates) {
    // Only start points outside category Application matter here, since those in it are offered
    // anyway.
    if (!candidate.start_point || candidate.category == AppCategory::Application) continue;
    std::string entry =
        candidate.exe + " (" + candidate.name + ") → " + std::string(category_key(candidate.category));
    // Console programs cannot be enforced anyway; the warning is about the rules that sorted the others out.
    if (candidate.category != AppCategory::NotEnforceable) result.start_point_warnings.push_back(entry);
    // Every such start point is listed, console programs included.
    result.unoffered_start_points.push_back(std::move(entry));
  }
}

bool is_evidently_no_exe(std::string_view raw_target) {
  // Matching is done on the trimmed, lowercased target, so C:\Docs\README.TXT matches .txt. The
  // list includes .exe, so an unresolved target ending in .exe raises no alarm either.
  const std::string target = text::to_lower(text::trim_white_space(raw_target));
  return std::any_of(kNonExeEndings.begin(), kNonExeEndings.end(),
                     [&](std::string_view ending) { return target.ends_with(ending); }) ||
         target.starts_with("::") || target.starts_with("http");
}

void check_alarms(const std::vector<Unresolved>& unresolved, const std::vector<AppEvidence>& evidence,
                  AppScanReport& result) {
  for (const auto& entry : unresolved) {
    // entry.evidence indexes EVIDENCE, so it must come from the same evidence vector the targets
    // were resolved from.
    const AppEvidence& item = evidence[entry.evidence];
    const auto& raw = item.raw_target();
    // No alarm is raised for evidence without a raw target, with an evidently non-executable one,
    // or pointing at an existing folder.
    if (!raw || is_evidently_no_exe(*raw) || is_existing_folder(*raw)) continue;
    result.alarms.push_back(item.name().value_or("(ohne Namen)") + " [" +
                            std::string(source_key(item.source())) + " " + item.origin() +
                            "] Ziel ist keine Exe: " + *raw + " (" + std::string(entry.reason) + ")");
  }
}

void report_checks(const AppScanReport& result, std::ostream& report) {
  report_line(report, "angeboten: " + std::to_string(result.offered) + " Apps");
  if (result.unoffered_start_points.empty()) {
    report_line(report, "Gegenprobe: keine unterdrückten Startpunkte");
  } else {
    report_line(report, "Gegenprobe: " + std::to_string(result.unoffered_start_points.size()) +
                            " Einträge mit Startpunkt werden nicht angeboten");
    for (const auto& entry : result.unoffered_start_points) report_line(report, "   " + entry);
  }
  if (!result.start_point_warnings.empty()) {
    report_line(report, "WARNUNG: " + std::to_string(result.start_point_warnings.size()) +
                            " davon sind KEINE Konsolenprogramme — eine Regel liegt vermutlich falsch:");
    for (const auto& entry : result.start_point_warnings) report_line(report, "   " + entry);
  }
  if (!result.alarms.empty()) {
    report_line(report, "ALARM: " + std::to_string(result.alarms.size()) + " Belege müssten eine Exe haben:");
    // The headline gives the full count. For example, 26 alarms print a headline with 26 followed
    // by the first 20 entries.
    const std::size_t shown = std::min(result.alarms.size(), kMostAlarmsShown);
    for (std::size_t i = 0; i < shown; ++i) report_line(report, "   " + result.alarms[i]);
  }
}

}  // namespace

std::vector<EvidenceSource> standard_evidence_sources(platform::Registry& registry,
                                                      const EnvironmentLookup& environment,
                                                      std::ostream& report) {
  // The lambdas hold references, so REGISTRY, ENVIRONMENT and REPORT must outlive every call to
  // scan. Table order sets the report order and the indices that tests replace.
  return {
      {source_display_name(AppSource::AppsFolder),
       [&] { return scan_appsfolder_source(registry, environment, report); }},
      {source_display_name(AppSource::Shortcuts), [&] { return scan_shortcut_source(environment); }},
      {source_display_name(AppSource::Registry), [&registry] { return scan_uninstall_source(registry); }},
      {source_display_name(AppSource::Msix), [&] { return scan_msix_source(registry, environment, report); }},
      {source_display_name(AppSource::AppPaths), [&registry] { return scan_app_paths_source(registry); }},
  };
}

std::vector<AppEvidence> collect_app_evidence(std::span<const EvidenceSource> sources, std::ostream& report) {
  std::vector<AppEvidence> evidence;
  for (const auto& source : sources) {
    std::vector<AppEvidence> found;
    // Catches every exception type. The count line below is still written and shows 0 for a failed
    // source.
    try {
      found = source.scan();
    } catch (...) {
      // A broken source must not take the scan down; its fault has no useful text beyond its kind.
      found.clear();
      report_line(report, "Quelle " + std::string(source.display_name) + " ist ausgefallen: Any { .. }");
    }
    report_line(report, std::string(source.display_name) + ": " + std::to_string(found.size()) + " Belege");
    // Appends the found evidence in order, so the combined vector keeps source order and the order
    // within each source; later evidence indices refer to this vector.
    std::move(found.begin(), found.end(), std::back_inserter(evidence));
  }
  return evidence;
}

AppScanReport run_app_scan_report(std::span<const EvidenceSource> sources,
                                  const EnvironmentLookup& environment, std::ostream& report) {
  const std::vector<AppEvidence> evidence = collect_app_evidence(sources, report);
  report_line(report,
              std::to_string(evidence.size()) + " Belege aus " + std::to_string(sources.size()) + " Quellen");

  // Resolution works on the whole evidence vector, and its unresolved entries are kept for the
  // alarm check.
  const ResolvedTargets targets = resolve_candidate_targets(evidence, report);
  std::vector<RemovedCandidate> removed;
  std::vector<AppCandidate> kept =
      filter_candidates(build_path_index(targets.resolutions, evidence, report), removed);
  report_line(report, "geprüft: " + std::to_string(kept.size()) + " behalten, " +
                          std::to_string(removed.size()) + " entfernt");
  report_removed(removed, report);

  // Naming and classification see only the kept candidates, so removed ones get no category.
  assign_name_origin(kept, report);
  classify_candidates(kept, evidence, environment, report);

  AppScanReport result;
  // Counted before folding, so it can exceed the number of apps; for example, three offered
  // candidates may fold into two apps.
  result.offered =
      static_cast<std::size_t>(std::count_if(kept.begin(), kept.end(), [](const auto& candidate) {
        return candidate.category == AppCategory::Application;
      }));
  cross_check_start_points(kept, result);
  check_alarms(targets.unresolved, evidence, result);
  report_checks(result, report);

  // The CSV is written only when the variable is set, and it contains the unfolded candidates. A
  // failed export is only reported, and the scan goes on.
  if (auto csv = environment(kScanCsvVariable)) export_candidates_csv(*csv, kept, report);

  result.apps = fold_candidates(kept, report);
  report_line(report, "Gesamt: " + std::to_string(result.apps.size()) + " Apps");
  return result;
}

AppScanReport run_app_scan_report(std::ostream& report) {
  // Kept as a named local because the source lambdas hold a reference to it for the whole scan.
  const EnvironmentLookup environment = platform::environment_variable;
  const auto sources = standard_evidence_sources(platform::system_registry(), environment, report);
  return run_app_scan_report(sources, environment, report);
}

// The report goes to standard error, and only the folded apps are returned.
std::vector<records::DetectedApp> scan_installed_apps() { return run_app_scan_report(std::cerr).apps; }

}  // namespace vantoro::apps
