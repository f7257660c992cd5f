#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/assets/embedded_assets.h"
#include "shared/result.h"

namespace vantoro::desktop {

struct ServedAsset {
  std::string path;  // the entry that answered
  std::string body;  // decompressed
  std::string_view content_type;
  std::optional<std::string> content_security_policy;  // only for pages
};

// The entry for a request path of the app's origin: the path itself, then with ".html" appended, then
// followed by
// "/index.html", then the page "/index.html". The path is only ever a key into the table (a query and
// fragment are cut, percent escapes decoded), so no request can reach anything outside it. Null only when the
// table has no page.
const AssetEntry* find_asset(const EmbeddedAssets& assets, std::string_view request_path);

// The common script hashes followed by the page's own; its style hashes.
std::vector<std::string_view> script_hashes_for(const EmbeddedAssets& assets, std::string_view page_path);
std::vector<std::string_view> style_hashes_for(const EmbeddedAssets& assets, std::string_view page_path);

// Answers one request: the file found by find_asset, decompressed, with its content type and, for a page, the
// policy with the page's hashes. Fails only when the table has no page or an entry does not decompress.
Result<ServedAsset> serve_asset(const EmbeddedAssets& assets, std::string_view request_path);

// The plain bytes of ENTRY.
Result<std::string> decompress_asset(const AssetEntry& entry);

}  // namespace vantoro::desktop
