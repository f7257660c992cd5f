/*
 * Caches serve_asset's answer per embedded file. The slot index is the entry's position in the
 * table, and call_once makes concurrent first requests fill a slot once.
 */
#include "desktop/assets/asset_cache.h"

namespace vantoro::desktop {

AssetCache::AssetCache(const EmbeddedAssets& assets)
    : assets_(assets), slots_(std::make_unique<Slot[]>(assets.entries.size())) {}

Result<const ServedAsset*> AssetCache::serve(std::string_view request_path) {
  const AssetEntry* entry = find_asset(assets_, request_path);
  // A path with no entry is passed to serve_asset uncached, and its error is returned.
  if (entry == nullptr) return serve_asset(assets_, request_path).error();
  Slot& slot = slots_[static_cast<std::size_t>(entry - assets_.entries.data())];
  std::call_once(slot.once, [&] { slot.served.emplace(serve_asset(assets_, entry->path)); });
  if (!slot.served->ok()) return slot.served->error();
  return &slot.served->value();
}

}  // namespace vantoro::desktop
