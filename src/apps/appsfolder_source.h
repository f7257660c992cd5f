#pragma once

#include <ostream>
#include <vector>

#include "apps/classify.h"
#include "apps/evidence.h"
#include "platform/registry.h"
#include "shared/result.h"

// The "AppsFolder" source: what the start menu lists as applications ("shell:AppsFolder"), desktop
// programs and packaged applications alike.
namespace vantoro::apps {

// One evidence per item of the folder, in its order, or the first error of the shell: the source is all or
// nothing. A packaged application's executable comes from its manifest, found through the package folders
// of REGISTRY (ProgramFiles read through ENVIRONMENT).
Result<std::vector<AppEvidence>> enumerate_apps_folder(platform::Registry& registry,
                                                       const EnvironmentLookup& environment);

// enumerate_apps_folder inside the shell's apartment; an error is reported to REPORT and gives no evidence.
std::vector<AppEvidence> scan_appsfolder_source(platform::Registry& registry,
                                                const EnvironmentLookup& environment, std::ostream& report);

}  // namespace vantoro::apps
