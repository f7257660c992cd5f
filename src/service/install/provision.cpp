#include "service/install/provision.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "service/install/install_settings.h"
#include "service/runtime/processes.h"
#include "service/runtime/service_log.h"
#include "service/runtime/settings.h"
#include "service/runtime/state_dir.h"
#include "service/runtime/state_file.h"
#include "shared/nmh/manifest.h"

namespace vantoro::service {
namespace {

constexpr std::string_view kLogPrefix = "[PROVISION] ";
constexpr std::string_view kBridgeMissing = "vantoro-bridge.exe nicht gefunden — NMH nicht gesetzt.";
constexpr std::string_view kFolderFailed = "Manifest-Verzeichnis konnte nicht erstellt werden.";
constexpr std::string_view kProvisioned = "Native Messaging Host (HKLM) gesetzt.";

std::string machine_key(std::string_view key) { return platform::win_join(kMachineRoot, key); }

// The default value of KEY as text, the way a browser reads it; nothing when it is missing or not text.
std::optional<std::string> default_text(platform::Registry& registry, std::string_view key) {
  auto value = registry.get_value(machine_key(key), "");
  if (!value) return std::nullopt;
  std::string text;
  if (const std::string* sz = value->text()) {
    text = *sz;
  } else if (const auto* list = std::get_if<std::vector<std::string>>(&value->data);
             list != nullptr && value->type == platform::RegType::MultiSz) {
    for (std::size_t i = 0; i < list->size(); ++i) text += (i == 0 ? "" : "\n") + (*list)[i];
  } else {
    return std::nullopt;
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// Keeps the first failure of a run that goes on after failures.
void keep_first(Status& first, Status step) {
  if (first.ok() && !step.ok()) first = std::move(step);
}

Status stop(std::string_view line, std::string reason) {
  log_error(std::string(kLogPrefix) + std::string(line));
  return make_error(std::move(reason));
}

// The manifest folder, made writable for the service alone: whoever can write a manifest there decides
// which program every browser of the machine starts.
Status make_manifest_folder() {
  return ensure_service_folder(kNmhDir, platform::FolderAccess::OthersMayRead);
}

// The start and the desktop app's repairs provision on threads of their own, and --install in a process of
// its own: each writer puts its manifest in place through a temporary file of its own, or one would move the
// other's away before it is renamed.
std::string own_temporary_name(const std::string& path) {
  return path + ".tmp-" + std::to_string(platform::current_process_id()) + "-" +
         std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

Status write_manifest(const std::string& path, const std::string& text) {
  auto written = write_service_file_replacing(path, text, own_temporary_name(path));
  if (!written) return make_error("Manifest " + path + " nicht geschrieben: " + written.message());
  return {};
}

Status register_host(platform::Registry& registry, std::string_view key, const std::string& manifest,
                     bool log_failure) {
  const std::string full = machine_key(key);
  const std::string failed = "HKLM " + std::string(key) + " fehlgeschlagen: ";
  if (auto created = registry.create_key(full); !created) {
    if (log_failure) log_error(std::string(kLogPrefix) + failed + created.message());
    return make_error(failed + created.message());
  }
  if (auto set = registry.set_value(full, "", platform::RegValue::sz(manifest)); !set) {
    return make_error(failed + set.message());
  }
  return {};
}

}  // namespace

std::optional<std::string> find_bridge_executable(const std::string& install_dir) {
  for (const std::string& candidate :
       {platform::win_join(install_dir, kBridgeExe),
        platform::win_join(platform::win_join(install_dir, kBridgeResourcesDir), kBridgeExe)}) {
    if (platform::path_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

bool is_bridge_provisioned(platform::Registry& registry) {
  const std::string manifest = nmh::chromium_manifest_path(kNmhDir);
  if (!platform::file_info(manifest)) return false;
  return std::all_of(kChromiumHostKeys.begin(), kChromiumHostKeys.end(),
                     [&](std::string_view key) { return default_text(registry, key) == manifest; });
}

bool is_bridge_provisioned() { return is_bridge_provisioned(platform::system_registry()); }

Status provision_native_messaging(platform::Registry& registry,
                                  const std::optional<std::string>& install_dir) {
  const std::optional<std::string> bridge = install_dir ? find_bridge_executable(*install_dir) : std::nullopt;
  if (!bridge) return stop(kBridgeMissing, std::string(kBridgeMissing));
  if (auto folder = make_manifest_folder(); !folder) {
    return stop(kFolderFailed, std::string(kFolderFailed) + " " + folder.message());
  }

  std::string bridge_path = *bridge;
  std::replace(bridge_path.begin(), bridge_path.end(), '/', '\\');
  const std::string chromium_manifest = nmh::chromium_manifest_path(kNmhDir);
  const std::string firefox_manifest = nmh::firefox_manifest_path(kNmhDir);

  // A key is registered only for a manifest that was written: one that names a missing file would let
  // whoever can write it there decide what the browsers start.
  Status first;
  Status chromium = write_manifest(chromium_manifest, nmh::chromium_host_manifest(bridge_path));
  Status firefox = write_manifest(firefox_manifest, nmh::firefox_host_manifest(bridge_path));
  if (chromium) {
    for (std::string_view key : kChromiumHostKeys) {
      keep_first(first, register_host(registry, key, chromium_manifest, true));
    }
  }
  if (firefox) keep_first(first, register_host(registry, kFirefoxHostKey, firefox_manifest, false));
  for (Status* written : {&chromium, &firefox}) {
    if (!*written) log_error(std::string(kLogPrefix) + written->message());
  }
  if (!chromium || !firefox) return !chromium ? chromium : firefox;
  log_info(std::string(kLogPrefix) + std::string(kProvisioned));
  return first;
}

Status provision_native_messaging() {
  return provision_native_messaging(platform::system_registry(), install_dir());
}

}  // namespace vantoro::service
