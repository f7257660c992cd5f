#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "apps/candidate.h"

namespace vantoro::apps {

// Writes the table of CANDIDATES (before folding, sorted by path) to the Windows path FILE, created or
// truncated, one write per row; reports "Kandidaten geschrieben: FILE" or the failure that ended it.
void export_candidates_csv(std::string_view file, const std::vector<AppCandidate>& candidates,
                           std::ostream& report);

}  // namespace vantoro::apps
