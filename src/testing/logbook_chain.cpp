/*
 * Walks a logbook's text line by line and checks that each line after the first names, in its JSON
 * "prev" field, the hex SHA-256 of the previous line's exact bytes; ChainLink, with its
 * json::Record, is the minimal shape read from each line.
 */
#include "testing/logbook_chain.h"

#include <string>

#include "shared/crypto/sha256.h"
#include "shared/json/json.h"
#include "shared/text/hex.h"

namespace vantoro::testing {
namespace {

struct ChainLink {
  std::uint64_t seq = 0;
  std::string prev;
};

}  // namespace
}  // namespace vantoro::testing

template <>
struct vantoro::json::Record<vantoro::testing::ChainLink> {
  using T = vantoro::testing::ChainLink;
  static constexpr std::string_view description = "struct ChainLink";
  static constexpr auto fields = std::tuple{field("seq", &T::seq), field("prev", &T::prev)};
};

namespace vantoro::testing {

std::optional<std::uint64_t> logbook_chain_break(std::string_view text) {
  std::optional<std::string_view> previous;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a line end is still checked; the text hashed for a line never includes
    // its '\n'.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (previous) {
      auto link = json::from_text<ChainLink>(line);
      if (!link) return 0;
      if (link->prev != text::hex_encode(crypto::sha256(*previous))) return link->seq;
    }
    previous = line;
  }
  return std::nullopt;
}

}  // namespace vantoro::testing
