/*
 * Writes scan candidates as a CSV table. The header row comes first, then one quoted row per
 * candidate in path order, each row added by its own file write. Success or the first failure is
 * reported as a single line.
 */
#include "apps/csv_export.h"

#include <algorithm>
#include <string>

#include "apps/pathutil.h"
#include "apps/report_text.h"
#include "platform/files.h"

namespace vantoro::apps {

namespace {

// Ten columns, matching in count and order the ten fields that row builds.
constexpr std::string_view kHeader =
    R"("Typ","Name","Exe","Kategorie","Startpunkt","Deklariert","Subsystem","Quellen","Regeln","Pfad")"
    "\n";

// TEXT as one quoted field, its double quotes doubled.
std::string field(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Sources and resolution methods are each joined with '+', and a missing subsystem gives an empty
// field. Every field is quoted, empty ones included.
std::string row(const AppCandidate& candidate) {
  std::string sources;
  for (AppSource source : candidate.sources)
    sources += (sources.empty() ? "" : "+") + std::string(source_key(source));
  std::string methods;
  for (const auto& method : candidate.methods)
    methods += (methods.empty() ? "" : "+") + resolution_method_text(method);
  const std::string subsystem = candidate.subsystem ? std::to_string(*candidate.subsystem) : "";
  // The category stands in "Typ"; "Kategorie" stays empty.
  const std::string fields[] = {field(category_key(candidate.category)),
                                field(candidate.name),
                                field(candidate.exe),
                                field(""),
                                field(candidate.start_point ? "True" : "False"),
                                field(candidate.declared ? "True" : "False"),
                                field(subsystem),
                                field(sources),
                                field(methods),
                                field(lossy_text(candidate.path))};
  std::string line;
  for (const auto& f : fields) line += (line.empty() ? "" : ",") + f;
  return line + "\n";
}

}  // namespace

void export_candidates_csv(std::string_view file, const std::vector<AppCandidate>& candidates,
                           std::ostream& report) {
  const auto failed = [&](const Status& status) {
    report_line(report, "CSV-Export fehlgeschlagen: " + status.message());
  };
  // Writing the header creates or truncates FILE; if that write fails, no rows are written.
  if (auto created = platform::write_file(file, kHeader); !created) return failed(created);
  std::vector<const AppCandidate*> sorted;
  sorted.reserve(candidates.size());
  for (const auto& candidate : candidates) sorted.push_back(&candidate);
  // Sorts pointers and leaves CANDIDATES untouched. The sort is stable, so candidates whose paths
  // compare equal keep their input order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return compare_paths(a->path, b->path) < 0; });
  for (const AppCandidate* candidate : sorted) {
    // A failed append stops the export, leaves the rows written so far in the file and skips the
    // success line.
    if (auto written = platform::append_file(file, row(*candidate)); !written) return failed(written);
  }
  report_line(report, "Kandidaten geschrieben: " + std::string(file));
}

}  // namespace vantoro::apps
