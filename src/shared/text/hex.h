#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantoro::text {

// Two lower-case hex digits per byte, no separator: digests, device tokens, fact ids.
std::string hex_encode(std::span<const std::uint8_t> bytes);
std::string hex_encode(std::string_view bytes);

}  // namespace vantoro::text
