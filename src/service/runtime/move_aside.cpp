/*
 * Moves an entry out of the way under NAME.corrupt, clearing an older entry at that name first. If
 * the usual name stays taken, it tries names built from random hex instead. Only an
 * is_already_there failure leads to those retries, up to kFreshNameTries of them. Any other
 * failure is returned as it is, as is a failure of the random source.
 */
#include "service/runtime/move_aside.h"

#include "platform/os_error.h"
#include "platform/random.h"
#include "service/runtime/settings.h"
#include "shared/text/hex.h"

namespace vantoro::service {
namespace {

// Fresh names tried once the usual one is taken: one is enough unless the random generator repeats itself.
constexpr int kFreshNameTries = 3;
constexpr std::size_t kFreshNameBytes = 8;

Result<std::string> fresh_name(std::string_view name) {
  auto bytes = platform::random_bytes(kFreshNameBytes);
  if (!bytes) return bytes.error();
  // Eight random bytes give 16 hex digits, so for NAME old the result looks like old.corrupt-<16
  // hex digits>.
  return std::string(name) + std::string(kCorruptSuffix) + "-" + text::hex_encode(*bytes);
}

}  // namespace

Result<std::string> move_aside(const platform::Folder& folder, std::string_view name) {
  const std::string usual = std::string(name) + std::string(kCorruptSuffix);
  (void)folder.remove_tree(usual);
  Status moved = folder.move_to_free_name(name, usual);
  if (moved) return usual;
  for (int tries = 0; tries < kFreshNameTries && platform::is_already_there(moved.error()); ++tries) {
    auto fresh = fresh_name(name);
    if (!fresh) return fresh.error();
    moved = folder.move_to_free_name(name, *fresh);
    if (moved) return *fresh;
  }
  return moved.error();
}

}  // namespace vantoro::service
