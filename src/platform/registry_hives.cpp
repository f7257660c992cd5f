/*
 * Implements the registry operations for backends derived from HiveRegistry. parse_key_path turns
 * a key path text into a hive name and the key names below it, and each method then runs a lambda
 * over that hive's Key tree through the backend's read_hive or change_hive. Lookups go through
 * Key::subkeys and Key::values by win_lower names, while each entry keeps the spelling it was
 * first written with. A missing key or value is os_error(ENOENT), and a failing change lambda
 * returns its error so the backend drops the change. The RegValue accessors are defined here as
 * well.
 */
#include "platform/registry_hives.h"

#include <algorithm>
#include <cerrno>

#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/win_error.h"
#include "platform/winpath.h"

namespace vantoro::platform {

// Checks the type first, then the variant, so a text-typed value that holds no string also yields
// null.
const std::string* RegValue::text() const {
  if (type != RegType::Sz && type != RegType::ExpandSz) return nullptr;
  return std::get_if<std::string>(&data);
}

// A number type whose variant holds a string or list yields nullopt rather than a number.
std::optional<std::uint64_t> RegValue::number() const {
  if (type != RegType::Dword && type != RegType::DwordBigEndian && type != RegType::Qword)
    return std::nullopt;
  if (const auto* n = std::get_if<std::uint64_t>(&data)) return *n;
  return std::nullopt;
}

namespace registry_impl {

namespace {

// The two accepted spellings of a root; is_root compares both after win_lower, so "hklm" and
// "HKEY_LOCAL_MACHINE" both match.
struct RootName {
  std::string_view long_name;
  std::string_view short_name;
};
constexpr RootName kMachineRoot{"HKEY_LOCAL_MACHINE", "HKLM"};
constexpr RootName kUsersRoot{"HKEY_USERS", "HKU"};
constexpr RootName kCurrentUserRoot{"HKEY_CURRENT_USER", "HKCU"};

// The error whose message the tests expect as "No such file or directory (os error 2)".
Error not_found() { return os_error(ENOENT); }

bool is_root(std::string_view name, const RootName& root) {
  const std::string lower = win_lower(name);
  return lower == win_lower(root.long_name) || lower == win_lower(root.short_name);
}

// Changes only ASCII a to z and leaves other bytes, such as UTF-8 sequences, untouched:
// "s-1-5-21-0-0-0-1001" becomes "S-1-5-21-0-0-0-1001".
std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Walks NAMES one level at a time by lower-cased name; returns null at the first missing level,
// and ROOT itself for an empty list.
const Key* find_key(const Key& root, const std::vector<std::string>& names) {
  const Key* key = &root;
  for (const auto& name : names) {
    auto it = key->subkeys.find(win_lower(name));
    if (it == key->subkeys.end()) return nullptr;
    key = &it->second;
  }
  return key;
}

// Reuses the const walk and casts away const on its result, which points into the non-const ROOT.
Key* find_key(Key& root, const std::vector<std::string>& names) {
  return const_cast<Key*>(find_key(static_cast<const Key&>(root), names));
}

// Creates missing levels through map operator[]. A new Key has an empty name and takes this call's
// spelling, while an existing key keeps its first one: after "Software\Google", the path
// "software\google\Other" reuses "Google" and only adds "Other".
Key& make_key(Key& root, const std::vector<std::string>& names) {
  Key* key = &root;
  for (const auto& name : names) {
    Key& sub = key->subkeys[win_lower(name)];
    if (sub.name.empty()) sub.name = name;
    key = &sub;
  }
  return *key;
}

}  // namespace

// Splits on backslashes and drops empty segments, so leading, trailing or doubled separators are
// ignored: "HKLM\Software\" gives root "HKLM" and names ["Software"].
Result<KeyPath> parse_key_path(std::string_view key) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  // The <= takes the segment after the last backslash. For "a\b", pos moves 0 to 2 to 4 and
  // collects "a" then "b"; an empty key ends after one empty pass.
  while (pos <= key.size()) {
    std::size_t end = key.find('\\', pos);
    if (end == std::string_view::npos) end = key.size();
    if (end > pos) parts.emplace_back(key.substr(pos, end - pos));
    pos = end + 1;
  }
  // An empty or all-separator path has no root to resolve.
  if (parts.empty()) return make_error("Ungültiger Registry-Schlüssel: " + std::string(key));
  KeyPath path;
  const std::string root = parts.front();
  parts.erase(parts.begin());
  if (is_root(root, kMachineRoot)) {
    path.hive = kMachineHive;
  } else if (is_root(root, kCurrentUserRoot)) {
    // HKCU resolves to the calling process's user SID, so it reaches the same hive as HKU with
    // that SID. An error opening the process or reading its SID is returned.
    auto self = Process::open(current_process_id());
    auto sid = self ? self->user_sid() : Result<std::string>(self.error());
    if (!sid) return sid.error();
    path.hive = *sid;
  } else if (is_root(root, kUsersRoot)) {
    // A bare HKEY_USERS leaves hive empty, which the methods below treat as the list of user hives
    // itself.
    if (!parts.empty()) {
      // Upper-cased so that differently cased spellings of one SID reach the same hive name.
      path.hive = upper_ascii(parts.front());
      parts.erase(parts.begin());
      // A SID names a hive file: nothing but its own characters may pass.
      const bool plain = std::all_of(path.hive.begin(), path.hive.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
      });
      // A leading dot is refused even though dots are allowed elsewhere, so a name like ".." never
      // passes.
      if (!plain || path.hive.starts_with("."))
        return make_error("Ungültiger Registry-Schlüssel: " + std::string(key));
    }
  } else {
    // Any other root, HKEY_CLASSES_ROOT included, is rejected.
    return make_error("Ungültiger Registry-Schlüssel: " + std::string(key));
  }
  // Checked after the root has been removed, so only names below the hive count: 60 pass, and 61
  // give ERROR_INVALID_PARAMETER before any hive is touched.
  if (parts.size() > kMaxKeyDepth) return win_error(kErrorInvalidParameter);
  path.names = std::move(parts);
  return path;
}

// HKEY_USERS itself holds no values and reports not found. The lambda copies the value out while
// read_hive holds the hive; found is set on the lambda's only success path.
Result<RegValue> HiveRegistry::get_value(std::string_view key, std::string_view name) {
  auto path = parse_key_path(key);
  if (!path) return path.error();
  if (path->hive.empty()) return not_found();
  std::optional<RegValue> found;
  auto read = read_hive(path->hive, [&](const Key& root) -> Status {
    const Key* k = find_key(root, path->names);
    if (k == nullptr) return not_found();
    auto it = k->values.find(win_lower(name));
    if (it == k->values.end()) return not_found();
    found = it->second.value;
    return {};
  });
  if (!read) return read.error();
  return *found;
}

Status HiveRegistry::set_value(std::string_view key, std::string_view name, const RegValue& value) {
  auto path = parse_key_path(key);
  if (!path) return path.error();
  // Writing into HKEY_USERS itself is refused with EACCES rather than not found.
  if (path->hive.empty()) return os_error(EACCES);
  return change_hive(path->hive, [&](Key& root) -> Status {
    Key& k = make_key(root, path->names);
    // A new slot takes this spelling, and an existing slot keeps its first one, so writing "START"
    // after "Start" only replaces the value.
    NamedRegValue& slot = k.values[win_lower(name)];
    if (slot.name.empty()) slot.name = name;
    slot.value = value;
    return {};
  });
}

// erase returns 0 for an absent name, so a missing key and a missing value both give not found and
// the change is dropped.
Status HiveRegistry::delete_value(std::string_view key, std::string_view name) {
  auto path = parse_key_path(key);
  if (!path) return path.error();
  if (path->hive.empty()) return not_found();
  return change_hive(path->hive, [&](Key& root) -> Status {
    Key* k = find_key(root, path->names);
    if (k == nullptr || k->values.erase(win_lower(name)) == 0) return not_found();
    return {};
  });
}

Status HiveRegistry::create_key(std::string_view key) {
  auto path = parse_key_path(key);
  if (!path) return path.error();
  // HKEY_USERS itself always exists, so creating it succeeds without a change.
  if (path->hive.empty()) return {};
  return change_hive(path->hive, [&](Key& root) -> Status {
    make_key(root, path->names);
    return {};
  });
}

// A path that does not parse counts as absent. Hive roots are answered without reading a hive,
// because a missing hive reads as an empty root and find_key with no names would report it
// present. HKEY_USERS and HKLM always exist; a user hive root exists only when user_hives lists
// its SID.
bool HiveRegistry::key_exists(std::string_view key) {
  auto path = parse_key_path(key);
  if (!path) return false;
  if (path->hive.empty()) return true;
  if (path->names.empty()) {
    if (path->hive == kMachineHive) return true;
    auto hives = user_hives();
    return hives && std::find(hives->begin(), hives->end(), path->hive) != hives->end();
  }
  return read_hive(path->hive,
                   [&](const Key& root) -> Status {
                     return find_key(root, path->names) != nullptr ? Status() : Status(not_found());
                   })
      .ok();
}

Status HiveRegistry::delete_tree(std::string_view key) {
  auto path = parse_key_path(key);
  if (!path) return path.error();
  if (path->hive.empty() || path->names.empty()) return os_error(EACCES);  // a hive's root stays
  return change_hive(path->hive, [&](Key& root) -> Status {
    // The parent path is every name but the last; names is not empty here, so end() - 1 is valid.
    std::vector<std::string> parent_names(path->names.begin(), path->names.end() - 1);
    Key* parent = find_key(root, parent_names);
    // Erasing from the parent's map takes the whole subtree with it. A missing parent or a missing
    // last key gives not found.
    if (parent == nullptr || parent->subkeys.erase(win_lower(path->names.back())) == 0) return not_found();
    return {};
  });
}

Result<std::vector<std::string>> HiveRegistry::subkeys(std::string_view key) {
  auto path = parse_key_path(key);
  if (!path) return path.error();
  // Bare HKEY_USERS lists the SIDs of the user hives.
  if (path->hive.empty()) return user_hives();
  std::vector<std::string> names;
  auto read = read_hive(path->hive, [&](const Key& root) -> Status {
    const Key* k = find_key(root, path->names);
    if (k == nullptr) return not_found();
    // The map yields lower-cased order; sort_win_names then puts the stored names into Windows
    // enumeration order.
    for (const auto& [lower, sub] : k->subkeys) names.push_back(sub.name);
    return {};
  });
  if (!read) return read.error();
  sort_win_names(names);
  return names;
}

Result<std::vector<NamedRegValue>> HiveRegistry::values(std::string_view key) {
  auto path = parse_key_path(key);
  if (!path) return path.error();
  // HKEY_USERS itself holds no values.
  if (path->hive.empty()) return not_found();
  std::vector<NamedRegValue> out;
  auto read = read_hive(path->hive, [&](const Key& root) -> Status {
    const Key* k = find_key(root, path->names);
    if (k == nullptr) return not_found();
    // Values come out in the order of their lower-cased names, with no further sorting.
    for (const auto& [lower, value] : k->values) out.push_back(value);
    return {};
  });
  if (!read) return read.error();
  return out;
}

}  // namespace registry_impl
}  // namespace vantoro::platform
