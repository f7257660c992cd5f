/*
 * Declares sha256, which returns the 32-byte SHA-256 digest of the given bytes.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vantoro::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

}  // namespace vantoro::crypto
