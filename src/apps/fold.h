#pragma once

#include <ostream>
#include <vector>

#include "apps/candidate.h"
#include "shared/records/ipc_response.h"

namespace vantoro::apps {

// Profiles lock apps by file name, so the offered candidates fold into one lock unit per exe: one
// DetectedApp each, named after the member with the most sources (the last of equals), sorted by name
// without regard to case. Units whose members carry other names are listed in the report, since the lock
// cannot tell those installations apart.
std::vector<records::DetectedApp> fold_candidates(const std::vector<AppCandidate>& candidates,
                                                  std::ostream& report);

}  // namespace vantoro::apps
