#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/files.h"
#include "platform/linux/fd.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/registry_hives.h"
#include "platform/registry_json.h"
#include "platform/winpath.h"

namespace vantoro::platform {

namespace {

using linux_impl::Fd;

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kLockMode = 0644;
constexpr std::string_view kHiveSuffix = ".json";
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kUsersFolder = "HKU";

// Windows counts boots in this REG_DWORD; here it is taken from the kernel's identity of the running boot, so
// it changes with every boot and never within one. It is never stored.
constexpr std::string_view kBootIdKey[] = {"SYSTEM",          "CurrentControlSet", "Control",
                                           "Session Manager", "Memory Management", "PrefetchParameters"};
constexpr std::string_view kBootIdValue = "BootId";
constexpr std::string_view kKernelBootId = "/proc/sys/kernel/random/boot_id";
constexpr std::size_t kBootIdHexDigits = 8;

std::optional<std::uint32_t> kernel_boot_number() {
  auto text = read_file(windows_path_of(kKernelBootId));
  if (!text || text->size() < kBootIdHexDigits) return std::nullopt;
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + kBootIdHexDigits, n, 16);
  if (ec != std::errc() || end != text->data() + kBootIdHexDigits) return std::nullopt;
  return n;
}

void add_boot_id(registry_impl::Key& root) {
  auto boot = kernel_boot_number();
  if (!boot) return;
  registry_impl::Key* key = &root;
  for (std::string_view name : kBootIdKey) {
    registry_impl::Key& sub = key->subkeys[win_lower(name)];
    if (sub.name.empty()) sub.name = name;
    key = &sub;
  }
  key->values[win_lower(kBootIdValue)] = NamedRegValue{std::string(kBootIdValue), RegValue::dword(*boot)};
}

std::string hive_file(const std::string& hive) {
  const std::string dir = registry_host_dir();
  if (hive == registry_impl::kMachineHive) return dir + "/" + hive + std::string(kHiveSuffix);
  return dir + "/" + std::string(kUsersFolder) + "/" + hive + std::string(kHiveSuffix);
}

Status make_folders(const std::string& folder) {
  for (std::size_t pos = folder.find('/', 1);; pos = folder.find('/', pos + 1)) {
    if (::mkdir(folder.substr(0, pos).c_str(), kFolderMode) != 0 && errno != EEXIST) return os_error(errno);
    if (pos == std::string::npos) return {};
  }
}

// The hive in FILE; a missing file is an empty hive.
Result<registry_impl::Key> load(const std::string& file) {
  auto text = read_file(windows_path_of(file));
  if (!text) {
    if (!path_exists(windows_path_of(file))) return registry_impl::Key{};
    return text.error();
  }
  auto root = registry_impl::hive_from_json(*text);
  if (!root) return make_error("Registry-Datei beschädigt (" + file + "): " + root.message());
  return root;
}

class FileRegistry final : public registry_impl::HiveRegistry {
 protected:
  // Readers take no lock: every change lands by rename, so a reader sees one whole version of the hive.
  Status read_hive(const std::string& hive,
                   const std::function<Status(const registry_impl::Key&)>& reader) override {
    auto root = load(hive_file(hive));
    if (!root) return root.error();
    if (hive == registry_impl::kMachineHive) add_boot_id(*root);
    return reader(*root);
  }

  // Changes are serialised across processes by a lock file beside the hive.
  Status change_hive(const std::string& hive,
                     const std::function<Status(registry_impl::Key&)>& change) override {
    const std::string file = hive_file(hive);
    if (auto folders = make_folders(file.substr(0, file.rfind('/'))); !folders) return folders;
    Fd lock(::open((file + std::string(kLockSuffix)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                   kLockMode));
    if (!lock.valid()) return os_error(errno);
    while (::flock(lock.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return os_error(errno);
    }
    auto root = load(file);
    if (!root) return root.error();
    if (auto changed = change(*root); !changed) return changed;
    return write_file_atomic(windows_path_of(file), registry_impl::hive_to_json(*root));
  }

  Result<std::vector<std::string>> user_hives() override {
    const std::string folder = registry_host_dir() + "/" + std::string(kUsersFolder);
    std::vector<std::string> sids;
    if (!path_exists(windows_path_of(folder))) return sids;
    auto names = list_directory(windows_path_of(folder));
    if (!names) return names.error();
    for (const auto& name : *names) {
      if (name.ends_with(kHiveSuffix)) sids.push_back(name.substr(0, name.size() - kHiveSuffix.size()));
    }
    std::sort(sids.begin(), sids.end());
    return sids;
  }
};

}  // namespace

Registry& system_registry() {
  static FileRegistry registry;
  return registry;
}

}  // namespace vantoro::platform
