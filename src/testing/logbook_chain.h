#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantoro::testing {

// Where the hash chain of a logbook's TEXT (its lines, each ended by "\n") breaks: the "seq" of the first
// line after the first whose "prev" is not the lower-case hex SHA-256 of the line before it (0 when that line
// has no readable "seq" and "prev"); none when every link holds. The first line's own "prev" is not checked:
// after pruning it points at a line that is gone.
std::optional<std::uint64_t> logbook_chain_break(std::string_view text);

}  // namespace vantoro::testing
