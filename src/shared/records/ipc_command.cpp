/*
 * Maps IpcCommand variant names to indices and back through the name table and finder of the
 * IpcCommand JSON codec, so these lookups agree with full request reads.
 */
#include "shared/records/ipc_command.h"

#include "shared/json/variant.h"

namespace vantoro::records {

namespace {

constexpr const auto& kNames = json::Enum<IpcCommand>::names;
constexpr const json::NameFinder& kFinder = json::Codec<IpcCommand>::kFinder;

}  // namespace

Result<std::size_t> read_ipc_command_tag(std::string_view text) {
  json::Reader reader(text);
  std::size_t index = 0;
  // Anything after the name fails the end check, and the reader's own message is returned.
  if (!json::detail::read_variant_name(reader, kNames, kFinder, index) || !reader.end()) {
    return make_error(reader.message());
  }
  return index;
}

std::optional<std::size_t> ipc_command_variant_index(std::string_view name) {
  const int index = kFinder.find(name);
  // A negative result means the name is unknown; matching is exact.
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

std::string_view ipc_command_name(const IpcCommand& command) { return kNames[command.index()]; }

}  // namespace vantoro::records
