#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>

#include "platform/files.h"
#include "platform/linux/fd.h"
#include "platform/linux/owner_lock.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/registry_hives.h"
#include "platform/registry_json.h"
#include "platform/winpath.h"

namespace vantoro::platform {

namespace {

using linux_impl::Fd;

constexpr mode_t kFolderMode = 0755;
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

// Whether KEY and NAME are the boot counter's.
bool names_boot_id(std::string_view key, std::string_view name) {
  if (win_lower(name) != win_lower(kBootIdValue)) return false;
  auto path = registry_impl::parse_key_path(key);
  return path && path->hive == registry_impl::kMachineHive &&
         std::equal(path->names.begin(), path->names.end(), std::begin(kBootIdKey), std::end(kBootIdKey),
                    [](const std::string& a, std::string_view b) { return win_lower(a) == win_lower(b); });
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

// Which version of a hive file was read: every change renames a new file into place, so a new version has a
// new inode and change time.
struct FileVersion {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileVersion&) const = default;
};

FileVersion version_of(const struct stat& st) {
  return {true, st.st_dev, st.st_ino, st.st_size,
          static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

Error corrupt(const std::string& file, const Error& error) {
  return make_error("Registry-Datei beschädigt (" + file + "): " + error.message);
}

constexpr std::string_view kDamagedSuffix = ".corrupt";

// Who is told of a damaged hive file kept aside.
class DamageNotice {
 public:
  void set(DamagedHiveNotice notice) {
    std::lock_guard lock(mutex_);
    notice_ = std::move(notice);
  }
  void tell(const std::string& kept_as, const std::string& what) {
    DamagedHiveNotice notice;
    {
      std::lock_guard lock(mutex_);
      notice = notice_;
    }
    if (notice) notice(kept_as, what);
  }

 private:
  std::mutex mutex_;
  DamagedHiveNotice notice_;
};

DamageNotice& damage_notice() {
  static DamageNotice notice;
  return notice;
}

// The hive in FILE for a change; a missing file is an empty hive. A damaged one is moved aside to
// FILE.corrupt (the latest one only) and the change starts from an empty hive, so that the registry can be
// written again and the damaged content is not lost.
Result<registry_impl::Key> load_for_change(const std::string& file) {
  auto text = read_file(windows_path_of(file));
  if (!text) {
    if (!path_exists(windows_path_of(file))) return registry_impl::Key{};
    return text.error();
  }
  auto root = registry_impl::hive_from_json(*text);
  if (root) return root;
  const std::string aside = file + std::string(kDamagedSuffix);
  if (::rename(file.c_str(), aside.c_str()) != 0) return corrupt(file, root.error());
  damage_notice().tell(aside, corrupt(file, root.error()).message);
  return registry_impl::Key{};
}

// The last version read of each hive file, so that a run of reads parses a hive once.
class HiveCache {
 public:
  // Hands READER the current version of FILE (with the boot counter when it is the machine hive).
  Status read(const std::string& file, bool machine,
              const std::function<Status(const registry_impl::Key&)>& reader) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    FileVersion version;
    struct stat st;
    if (fd.valid()) {
      if (::fstat(fd.get(), &st) != 0) return os_error(errno);
      version = version_of(st);
    } else if (errno != ENOENT) {
      return os_error(errno);
    }
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[file];
    if (!entry.loaded || !(entry.version == version)) {
      registry_impl::Key root;
      if (version.exists) {
        std::string text(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < text.size()) {
          const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return os_error(n < 0 ? errno : EIO);
          got += static_cast<std::size_t>(n);
        }
        auto parsed = registry_impl::hive_from_json(text);
        if (!parsed) return corrupt(file, parsed.error());
        root = std::move(*parsed);
      }
      if (machine) add_boot_id(root);
      entry = Entry{true, version, std::move(root)};
    }
    return reader(entry.root);
  }

 private:
  struct Entry {
    bool loaded = false;
    FileVersion version;
    registry_impl::Key root;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

class FileRegistry final : public registry_impl::HiveRegistry {
 public:
  // The boot counter is the kernel's and lives in no hive file, so a damaged machine hive does not hide it:
  // a start without it would take the running boot for a new one.
  Result<RegValue> get_value(std::string_view key, std::string_view name) override {
    if (names_boot_id(key, name)) {
      if (auto boot = kernel_boot_number()) return RegValue::dword(*boot);
    }
    return HiveRegistry::get_value(key, name);
  }

 protected:
  // Readers take no lock: every change lands by rename, so a reader sees one whole version of the hive.
  Status read_hive(const std::string& hive,
                   const std::function<Status(const registry_impl::Key&)>& reader) override {
    return cache_.read(hive_file(hive), hive == registry_impl::kMachineHive, reader);
  }

  // Changes are serialised across processes by a lock file beside the hive.
  Status change_hive(const std::string& hive,
                     const std::function<Status(registry_impl::Key&)>& change) override {
    const std::string file = hive_file(hive);
    if (auto folders = make_folders(file.substr(0, file.rfind('/'))); !folders) return folders;
    auto lock = linux_impl::hold_owner_lock(file + std::string(kLockSuffix));
    if (!lock) return lock.error();
    auto root = load_for_change(file);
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

 private:
  HiveCache cache_;
};

}  // namespace

void set_damaged_hive_notice(DamagedHiveNotice notice) { damage_notice().set(std::move(notice)); }

Registry& system_registry() {
  static FileRegistry registry;
  return registry;
}

}  // namespace vantoro::platform
