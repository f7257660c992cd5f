#pragma once

#include <ostream>
#include <vector>

#include "apps/candidate.h"

namespace vantoro::apps {

// Gives every candidate its display name: the first usable name by the sources' order of preference (names
// that are resource references, "ms-resource:" or "@...", do not count), else the file name without ".exe";
// name_origin says which source it came from ("dateiname" for the file name). Writes one count line.
void assign_name_origin(std::vector<AppCandidate>& candidates, std::ostream& report);

}  // namespace vantoro::apps
