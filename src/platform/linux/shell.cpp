/*
 * Serves the Apps folder enumeration and indirect-string lookup from two JSON files in the system
 * root's shell folder, and writes those files. The two Record specializations map JSON keys onto
 * AppsFolderStandInItem and AppsFolderStandIn fields, so json::from_text and
 * json::to_pretty_string convert whole files in one call. enumerate_apps_folder loads the items
 * into a StandInEnumerator, which hands out one StandInItem per next() call. Each item answers
 * from its recorded values, or returns its recorded error text in their place. A missing
 * AppsFolder file reads as an empty folder, while a missing strings file makes every lookup fail.
 */
#include "platform/shell.h"

#include "platform/files.h"
#include "platform/linux/shell_stand_in.h"
#include "platform/paths.h"
#include "platform/utf16.h"
#include "platform/win_error.h"
#include "shared/json/json.h"

template <>
struct vantoro::json::Record<vantoro::platform::AppsFolderStandInItem> {
  using T = vantoro::platform::AppsFolderStandInItem;
  static constexpr std::string_view description = "struct AppsFolderItem";
  static constexpr auto fields = std::tuple{
      field("parsing_name", &T::parsing_name, omit_when_absent),
      field("display_name", &T::display_name, omit_when_absent),
      field("parsing_name_error", &T::parsing_name_error, omit_when_absent),
      field("display_name_error", &T::display_name_error, omit_when_absent),
      field("properties", &T::properties, with_default),
      field("link_target", &T::link_target, omit_when_absent),
      field("link_arguments", &T::link_arguments, omit_when_absent),
      field("next_error", &T::next_error, omit_when_absent),
  };
};

template <>
struct vantoro::json::Record<vantoro::platform::AppsFolderStandIn> {
  using T = vantoro::platform::AppsFolderStandIn;
  static constexpr std::string_view description = "struct AppsFolder";
  static constexpr auto fields = std::tuple{
      field("bind_error", &T::bind_error, omit_when_absent),
      field("items", &T::items, with_default),
  };
};

namespace vantoro::platform {

namespace {

constexpr std::string_view kStandInFolder = "/shell";
constexpr std::string_view kAppsFolderFile = "/shell/AppsFolder.json";
constexpr std::string_view kIndirectStringsFile = "/shell/indirect_strings.json";

std::string stand_in_path(std::string_view file) {
  return windows_path_of(system_root() + std::string(file));
}

Status write_stand_in(std::string_view file, std::string_view text) {
  if (auto folder = create_directories(windows_path_of(system_root() + std::string(kStandInFolder)));
      !folder) {
    return folder;
  }
  return write_file_atomic(stand_in_path(file), text);
}

class StandInItem : public ShellItem {
 public:
  explicit StandInItem(AppsFolderStandInItem item) : item_(std::move(item)) {}

  Result<std::string> parsing_name() override {
    // A recorded error takes precedence over a recorded name, and with neither present the name is
    // the empty string.
    if (item_.parsing_name_error) return make_error(*item_.parsing_name_error);
    return item_.parsing_name.value_or("");
  }
  Result<std::string> display_name() override {
    if (item_.display_name_error) return make_error(*item_.display_name_error);
    return item_.display_name.value_or("");
  }
  // The properties flag gates property_text: with it off, every property is absent.
  bool has_properties() override { return item_.properties; }
  std::optional<std::string> property_text(ShellProperty property) override {
    if (!item_.properties) return std::nullopt;
    switch (property) {
      case ShellProperty::LinkTargetParsingPath:
        return item_.link_target;
      case ShellProperty::LinkArguments:
        return item_.link_arguments;
    }
    // Any property other than the two recorded ones has no text.
    return std::nullopt;
  }

 private:
  AppsFolderStandInItem item_;
};

class StandInEnumerator : public ShellItemEnumerator {
 public:
  explicit StandInEnumerator(std::vector<AppsFolderStandInItem> items) : items_(std::move(items)) {}

  Result<std::unique_ptr<ShellItem>> next() override {
    // The end is a success holding a null pointer, and every later call returns the same thing.
    if (next_ == items_.size()) return std::unique_ptr<ShellItem>();
    AppsFolderStandInItem& item = items_[next_++];
    // A next_error still consumes its entry, so the following call moves on to the next item
    // instead of repeating the error.
    if (item.next_error) return make_error(*item.next_error);
    // The entry is moved out, which is harmless because next_ only grows and the slot is never
    // read again.
    return std::unique_ptr<ShellItem>(std::make_unique<StandInItem>(std::move(item)));
  }

 private:
  std::vector<AppsFolderStandInItem> items_;
  std::size_t next_ = 0;
};

}  // namespace

ShellApartment::ShellApartment() = default;

ShellApartment::~ShellApartment() = default;

Result<std::unique_ptr<ShellItemEnumerator>> enumerate_apps_folder() {
  const std::string path = stand_in_path(kAppsFolderFile);
  // Only a missing file counts as empty; an unreadable or malformed one is an error prefixed with
  // the file name.
  if (!path_exists(path))
    return std::unique_ptr<ShellItemEnumerator>(
        std::make_unique<StandInEnumerator>(std::vector<AppsFolderStandInItem>{}));
  auto text = read_file(path);
  if (!text) return make_error("AppsFolder.json: " + text.message());
  auto folder = json::from_text<AppsFolderStandIn>(*text);
  if (!folder) return make_error("AppsFolder.json: " + folder.message());
  // A recorded bind_error makes the whole enumeration fail before any item is handed out.
  if (folder->bind_error) return make_error(*folder->bind_error);
  return std::unique_ptr<ShellItemEnumerator>(std::make_unique<StandInEnumerator>(std::move(folder->items)));
}

Result<std::string> load_indirect_string(std::string_view source, std::size_t buffer_units) {
  // Only the text before the first NUL is used as the key, so "a\0b" looks up "a".
  source = source.substr(0, source.find('\0'));
  auto text = read_file(stand_in_path(kIndirectStringsFile));
  // Every failure, whether a missing file, bad JSON or an unknown key, gives the same
  // resource-not-found code.
  if (!text) return win_error(kErrorResourceNameNotFound);
  auto strings = json::from_text<IndirectStringsStandIn>(*text);
  if (!strings) return win_error(kErrorResourceNameNotFound);
  const auto found = strings->find(std::string(source));
  if (found == strings->end()) return win_error(kErrorResourceNameNotFound);
  // The shell copies a NUL-terminated text into the caller's buffer.
  std::string_view result = found->second;
  result = result.substr(0, result.find('\0'));
  // BUFFER_UNITS includes room for the terminator, so a 5-unit buffer gets at most 4 UTF-16 units
  // and a 0-unit buffer gets an empty string.
  return cut_to_utf16_units(result, buffer_units == 0 ? 0 : buffer_units - 1);
}

// Creates the shell folder when needed and replaces the file atomically; the same applies to the
// strings file below.
Status write_apps_folder_stand_in(const AppsFolderStandIn& folder) {
  return write_stand_in(kAppsFolderFile, json::to_pretty_string(folder));
}

Status write_indirect_strings_stand_in(const IndirectStringsStandIn& strings) {
  return write_stand_in(kIndirectStringsFile, json::to_pretty_string(strings));
}

}  // namespace vantoro::platform
