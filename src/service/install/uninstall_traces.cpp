// What the product leaves in the registry and on disk besides the service entry, removed on uninstall.
#include "platform/winpath.h"
#include "service/install/install.h"
#include "service/runtime/service_log.h"
#include "service/runtime/state_dir.h"

namespace vantoro::service {
namespace {

// The host keys, the URL-scheme key and, in user hives, the product's own key below ROOT.
void remove_keys(platform::Registry& registry, std::string_view root, bool user_hive) {
  std::vector<std::string_view> keys(kChromiumHostKeys.begin(), kChromiumHostKeys.end());
  keys.push_back(kFirefoxHostKey);
  keys.push_back(kUrlSchemeKey);
  if (user_hive) keys.push_back(kUserProductKey);
  for (std::string_view key : keys) (void)registry.delete_tree(platform::win_join(root, key));
}

void remove_run_value(platform::Registry& registry, std::string_view root) {
  const std::string run_key = platform::win_join(root, kRunKey);
  if (registry.key_exists(run_key)) (void)registry.delete_value(run_key, kRunValueName);
}

}  // namespace

void uninstall_traces(platform::Registry& registry) {
  remove_keys(registry, kMachineRoot, false);
  remove_run_value(registry, kMachineRoot);
  if (auto users = registry.subkeys(kUsersRoot)) {
    for (const std::string& user : *users) {
      const std::string root = platform::win_join(kUsersRoot, user);
      remove_keys(registry, root, true);
      remove_run_value(registry, root);
    }
  }
  // Removed only through folders of the service's: through another account's link it would be theirs.
  if (auto removed = remove_service_folder(kNmhDir); !removed) {
    log_error("[PROVISION] " + removed.message());
  } else if (!*removed) {
    log_info("[PROVISION] Der Ordner " + std::string(kNmhDir) + " fehlt; nichts entfernt.");
  }
  log_info("[PROVISION] System-Spuren entfernt (deprovision).");
}

void uninstall_traces() { uninstall_traces(platform::system_registry()); }

}  // namespace vantoro::service
