#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/classify.h"
#include "apps/evidence.h"
#include "platform/registry.h"
#include "shared/records/ipc_response.h"

// The installed-app scan from start to end: the sources, resolution, the existence and protection filter,
// naming, classification, the cross-check, the CSV export and folding, with the German report ("[apps] ").
namespace vantoro::apps {

// Where the CSV of all candidates goes, when it is set: a Windows path, created or truncated.
inline constexpr std::string_view kScanCsvVariable = "VANTORO_APP_SCAN_CSV";

// One entry of the source table: its name in the report and what it finds.
struct EvidenceSource {
  std::string_view display_name;
  std::function<std::vector<AppEvidence>()> scan;
};

// The five sources in collection order: AppsFolder, Verknüpfungen, Registry, MSIX, App Paths. They read
// REGISTRY and the folders ENVIRONMENT names, and write their own lines to REPORT; all three must outlive the
// table.
std::vector<EvidenceSource> standard_evidence_sources(platform::Registry& registry,
                                                      const EnvironmentLookup& environment,
                                                      std::ostream& report);

// What a scan found, beside the report lines.
struct AppScanReport {
  std::vector<records::DetectedApp> apps;
  std::vector<std::string> unoffered_start_points;  // start points that are not offered, with their category
  std::vector<std::string> start_point_warnings;    // those of them that are no console programs
  std::vector<std::string> alarms;                  // evidence that should have led to an executable
  std::size_t offered = 0;                          // candidates in category "anwendung"
};

// The evidence of all SOURCES in table order, with a count line per source. A source that breaks down
// (throws) is reported as "Quelle ... ist ausgefallen" and counts nothing; the others still run.
std::vector<AppEvidence> collect_app_evidence(std::span<const EvidenceSource> sources, std::ostream& report);

// The whole scan over SOURCES, with the environment (TEMP, WINDIR, ..., VANTORO_APP_SCAN_CSV) read through
// ENVIRONMENT and the report written to REPORT. Never fails; at worst the list is empty.
AppScanReport run_app_scan_report(std::span<const EvidenceSource> sources,
                                  const EnvironmentLookup& environment, std::ostream& report);

// The scan of this computer: the system registry, the process environment, the report to REPORT.
AppScanReport run_app_scan_report(std::ostream& report);

// The applications a focus profile can list, from a full scan that reports to standard error.
std::vector<records::DetectedApp> scan_installed_apps();

}  // namespace vantoro::apps
