#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "desktop/assets/frontend_settings.h"
#include "shared/result.h"

namespace vantoro::desktop {

// A file of the front end's build output: its path below the output folder with a leading "/", and its bytes.
struct BuildOutputFile {
  std::string path;
  std::string bytes;
};

struct AssetTableInput {
  std::string symbol;  // the generated source defines `const EmbeddedAssets& <symbol>()`
  FrontendSettings settings;
  std::vector<BuildOutputFile> files;
  int brotli_quality = 11;
};

struct GeneratedSource {
  std::string text;
  std::vector<std::string> notes;  // for the build's output: the policy's left-out sources
};

// The C++ source of the embedded asset table: every file Brotli-compressed, the script hash of every script
// (common to all pages), an empty hash list per page, and the content-security policy of SETTINGS. A build
// output without "/index.html" is an error, as is a setting the policy cannot read.
Result<GeneratedSource> generate_asset_table(const AssetTableInput& input);

// "'sha256-<base64 of the SHA-256 digest of PLAIN>'", as a policy names a script.
std::string script_hash(std::string_view plain);

Result<std::string> compress_brotli(std::string_view plain, int quality);

// A name the generated source can define.
bool is_cpp_identifier(std::string_view name);

}  // namespace vantoro::desktop
