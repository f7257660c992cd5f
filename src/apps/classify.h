#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "apps/candidate.h"
#include "apps/category.h"
#include "apps/evidence.h"

// Sorting the found executables: which are start points, and which category each belongs to.
namespace vantoro::apps {

// Reads an environment variable: nothing when it is not set or not text (platform::environment_variable).
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// A command line's comparison form: quotes removed, white space runs made one space, lower-cased.
std::string command_key(std::string_view text);

// An installer invocation by its executable and the product codes it names, whatever its switches:
// "msiexec.exe|<codes in ascending order, lower case, without braces>"; nothing without a product code or
// without ".exe".
std::optional<std::string> installer_identity(std::string_view text);

// What classification gathers from the evidence and the environment, all as normalized path keys.
struct ClassificationContext {
  std::unordered_set<std::string> uninstaller_keys;    // executables that uninstall commands name
  std::unordered_set<std::string> uninstall_commands;  // their command keys and installer identities
  std::unordered_set<std::string> start_point_keys;    // targets of shortcuts and AppsFolder entries
  std::vector<std::string> location_keys;              // temporary, download, cache, update folders
  std::optional<std::string> system_key;               // the Windows system folder
};

// Built afresh for every scan: the variables TEMP, USERPROFILE, ProgramData, WINDIR and LOCALAPPDATA are read
// through ENVIRONMENT each time.
ClassificationContext build_classification_context(const std::vector<AppEvidence>& evidence,
                                                   const EnvironmentLookup& environment);

// Sets start_point and category of every candidate and writes one count line per category that occurs.
void classify_candidates(std::vector<AppCandidate>& candidates, const std::vector<AppEvidence>& evidence,
                         const EnvironmentLookup& environment, std::ostream& report);

}  // namespace vantoro::apps
