#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

// What both registries share: key paths, the key tree of one hive and the operations on it. A backend only
// says how a hive is read and changed as a whole.
namespace vantoro::platform::registry_impl {

struct Key {
  std::string name;                             // as first written
  std::map<std::string, Key> subkeys;           // by lower-cased name
  std::map<std::string, NamedRegValue> values;  // by lower-cased name
};

// How deep keys may nest below a hive's root. The hive files nest two JSON levels per key, and the JSON
// reader refuses more than 127 levels: a deeper key would make the whole hive unreadable.
inline constexpr std::size_t kMaxKeyDepth = 60;

// The hive of HKEY_LOCAL_MACHINE; user hives are named by their SID.
inline constexpr std::string_view kMachineHive = "HKLM";

struct KeyPath {
  std::string hive;                // kMachineHive or a SID; empty for HKEY_USERS itself
  std::vector<std::string> names;  // below the hive's root
};

Result<KeyPath> parse_key_path(std::string_view key);

// A registry made of hives that are read and changed whole.
class HiveRegistry : public Registry {
 public:
  Result<RegValue> get_value(std::string_view key, std::string_view name) override;
  Status set_value(std::string_view key, std::string_view name, const RegValue& value) override;
  Status delete_value(std::string_view key, std::string_view name) override;
  Status create_key(std::string_view key) override;
  bool key_exists(std::string_view key) override;
  Status delete_tree(std::string_view key) override;
  Result<std::vector<std::string>> subkeys(std::string_view key) override;
  Result<std::vector<NamedRegValue>> values(std::string_view key) override;

 protected:
  // Hands READER the hive's root (empty when the hive does not exist yet).
  virtual Status read_hive(const std::string& hive, const std::function<Status(const Key&)>& reader) = 0;
  // Hands CHANGE the hive's root; a successful change is kept, a failed one is dropped whole.
  virtual Status change_hive(const std::string& hive, const std::function<Status(Key&)>& change) = 0;
  // The SIDs of the user hives present.
  virtual Result<std::vector<std::string>> user_hives() = 0;
};

}  // namespace vantoro::platform::registry_impl
