#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "shared/result.h"

// The system's random generator (getrandom; BCryptGenRandom on Windows): for fact ids, device tokens and
// keys.
namespace vantoro::platform {

Status fill_random(std::span<std::uint8_t> out);

// COUNT random bytes.
Result<std::string> random_bytes(std::size_t count);

}  // namespace vantoro::platform
