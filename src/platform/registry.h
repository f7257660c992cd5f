#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/result.h"

// The registry. Keys are addressed by their full path text, root first: "HKEY_LOCAL_MACHINE\Software\..." (or
// "HKLM\..."), "HKEY_USERS\<SID>\..." (or "HKU\..."), "HKEY_CURRENT_USER\..." (or "HKCU\...": the hive of the
// calling process's user). Key and value names keep their letter case but are found without regard to it; the
// default value of a key has the empty name. A missing key or value is the error
// "No such file or directory (os error 2)", as on Windows (ERROR_FILE_NOT_FOUND).
namespace vantoro::platform {

// The value types the programs meet; their numbers are the Windows ones.
enum class RegType : std::uint32_t {
  None = 0,
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  Dword = 4,
  DwordBigEndian = 5,
  MultiSz = 7,
  Qword = 11,
};

// A typed value: text for REG_SZ and REG_EXPAND_SZ (no trailing NUL), a list for REG_MULTI_SZ, a number for
// REG_DWORD, REG_DWORD_BIG_ENDIAN and REG_QWORD (as the number it stands for), bytes for everything else.
struct RegValue {
  RegType type = RegType::Sz;
  std::variant<std::string, std::vector<std::string>, std::uint64_t> data;

  static RegValue sz(std::string text) { return {RegType::Sz, std::move(text)}; }
  static RegValue expand_sz(std::string text) { return {RegType::ExpandSz, std::move(text)}; }
  static RegValue multi_sz(std::vector<std::string> texts) { return {RegType::MultiSz, std::move(texts)}; }
  static RegValue dword(std::uint32_t n) { return {RegType::Dword, std::uint64_t{n}}; }
  static RegValue qword(std::uint64_t n) { return {RegType::Qword, n}; }
  static RegValue binary(std::string bytes) { return {RegType::Binary, std::move(bytes)}; }

  // The text of a REG_SZ or REG_EXPAND_SZ value; nothing for other types.
  const std::string* text() const;
  // The number of a REG_DWORD, REG_DWORD_BIG_ENDIAN or REG_QWORD value; nothing for other types.
  std::optional<std::uint64_t> number() const;
  bool operator==(const RegValue&) const = default;
};

struct NamedRegValue {
  std::string name;
  RegValue value;
};

// The registry as the programs see it. The machine's registry is system_registry(); tests hand logic a
// memory_registry() filled with the keys their case needs.
class Registry {
 public:
  virtual ~Registry() = default;

  virtual Result<RegValue> get_value(std::string_view key, std::string_view name) = 0;
  // Creates the key and its missing parents when needed.
  virtual Status set_value(std::string_view key, std::string_view name, const RegValue& value) = 0;
  virtual Status delete_value(std::string_view key, std::string_view name) = 0;

  virtual Status create_key(std::string_view key) = 0;
  virtual bool key_exists(std::string_view key) = 0;
  // Deletes the key with all its subkeys and values (RegDeleteTreeW followed by deleting the key).
  virtual Status delete_tree(std::string_view key) = 0;
  // Names of the direct subkeys, in their stored letter case, in the order Windows enumerates them (by the
  // upper-cased names, platform/winpath.h win_name_less). For "HKEY_USERS" the SIDs of the user hives
  // present.
  virtual Result<std::vector<std::string>> subkeys(std::string_view key) = 0;
  virtual Result<std::vector<NamedRegValue>> values(std::string_view key) = 0;
};

// The machine's registry: one JSON file per hive under <root>/registry/ (HKLM.json, HKU/<SID>.json), each
// change written whole under a lock and moved into place, so other processes read the old or the new hive,
// never a torn one.
Registry& system_registry();

// Told when a change to the machine's registry met a damaged hive file: the file was moved to KEPT_AS (its
// name + ".corrupt", the latest one only) and the change started from an empty hive; WHAT says what was
// wrong. Until then readers get the error. The service logs it; without a notice nobody is told.
using DamagedHiveNotice = std::function<void(const std::string& kept_as, const std::string& what)>;
void set_damaged_hive_notice(DamagedHiveNotice notice);

// An empty registry in memory, for tests.
std::unique_ptr<Registry> memory_registry();

}  // namespace vantoro::platform
