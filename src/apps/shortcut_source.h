#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/classify.h"
#include "apps/evidence.h"

// The "Verknüpfungen" source: the .lnk files of the start menus, the pinned taskbar and the desktops.
namespace vantoro::apps {

// One evidence per shortcut that can be loaded, in file order: the folders of APPDATA (start menu, pinned
// taskbar), ProgramData (start menu), USERPROFILE and PUBLIC (desktop), read through ENVIRONMENT; a variable
// that is not set drops its folders.
std::vector<AppEvidence> scan_shortcut_source(const EnvironmentLookup& environment);

// Appends the .lnk files (any letter case) below FOLDER to OUT: entries in listing order, a subfolder walked
// where it is met, links to folders (junctions, symbolic links) not entered. The walk keeps its own stack,
// so no depth of folders can exhaust the thread's.
void collect_shortcut_files(std::string_view folder, std::vector<std::string>& out);

// The evidence of the shortcut at PATH: its target (environment references expanded through ENVIRONMENT),
// arguments and working directory; nothing when it cannot be loaded.
std::optional<AppEvidence> resolve_shortcut(std::string_view path, const EnvironmentLookup& environment);

}  // namespace vantoro::apps
