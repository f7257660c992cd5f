#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "desktop/assets/embedded_assets.h"
#include "desktop/assets/serve_asset.h"
#include "shared/result.h"

namespace vantoro::desktop {

// Answers the web view's requests from the embedded front end, each file decompressed once and kept for the
// life of the process: decompressing the script bundle costs about 14 ms, paid at every page load otherwise.
// Safe to use from several threads.
class AssetCache {
 public:
  explicit AssetCache(const EmbeddedAssets& assets);

  // What serve_asset answers for REQUEST_PATH; the answer lives as long as the cache.
  Result<const ServedAsset*> serve(std::string_view request_path);

 private:
  struct Slot {
    std::once_flag once;
    std::optional<Result<ServedAsset>> served;
  };
  const EmbeddedAssets& assets_;
  std::unique_ptr<Slot[]> slots_;  // one per entry, in table order
};

}  // namespace vantoro::desktop
