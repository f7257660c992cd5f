/*
 * Keeps the hives in a map from hive name to Key tree, guarded by one mutex, so each read or
 * change of a hive runs whole under the lock. A change works on a copy that replaces the stored
 * hive only when the change succeeds. A hive that was never written reads as an empty Key.
 */
#include <algorithm>
#include <mutex>

#include "platform/registry_hives.h"

namespace vantoro::platform {

namespace {

class MemoryRegistry final : public registry_impl::HiveRegistry {
 protected:
  Status read_hive(const std::string& hive,
                   const std::function<Status(const registry_impl::Key&)>& reader) override {
    std::lock_guard lock(mutex_);
    auto it = hives_.find(hive);
    return reader(it == hives_.end() ? registry_impl::Key{} : it->second);
  }

  Status change_hive(const std::string& hive,
                     const std::function<Status(registry_impl::Key&)>& change) override {
    std::lock_guard lock(mutex_);
    auto it = hives_.find(hive);
    registry_impl::Key copy = it == hives_.end() ? registry_impl::Key{} : it->second;
    auto changed = change(copy);
    if (changed) hives_[hive] = std::move(copy);
    return changed;
  }

  Result<std::vector<std::string>> user_hives() override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> sids;
    for (const auto& [name, root] : hives_) {
      // Every stored hive other than HKLM counts as a user hive; map order returns the SIDs
      // sorted.
      if (name != registry_impl::kMachineHive) sids.push_back(name);
    }
    return sids;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, registry_impl::Key> hives_;
};

}  // namespace

std::unique_ptr<Registry> memory_registry() { return std::make_unique<MemoryRegistry>(); }

}  // namespace vantoro::platform
