#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/assets/generator/asset_table_source.h"
#include "shared/result.h"

// Files of the build machine, for vantoro-embed (a build tool, so it reads host paths itself) and its tests.
namespace vantoro::desktop {

Result<std::string> read_host_file(const std::filesystem::path& path);

// Writes TEXT to PATH unless PATH already holds it, so the build does not compile an unchanged source again.
Status write_host_file_if_changed(const std::filesystem::path& path, const std::string& text);

// Every file below DIST with its path from DIST's root ("/assets/index.js").
Result<std::vector<BuildOutputFile>> read_build_output(const std::filesystem::path& dist);

}  // namespace vantoro::desktop
