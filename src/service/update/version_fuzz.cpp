// The update feed's version text: an accepted text is three unsigned decimals (each with an optional "+")
// separated by dots, with white space around; its numbers equal an independent reading of the digits, and
// written as "a.b.c" it reads as the same version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/update/update.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The numbers of the "a.b.c" in TEXT, found without the reader: the three runs of digits that the dots
// separate. Nothing when a run overflows 64 bits.
bool digits_agree(std::string_view text, const vantoro::service::VersionTriple& version) {
  std::size_t at = 0;
  for (std::size_t part = 0; part < 3; ++part) {
    while (at < text.size() && !is_digit(text[at])) ++at;
    unsigned __int128 value = 0;
    std::size_t digits = 0;
    while (at < text.size() && is_digit(text[at])) {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      if (value > UINT64_MAX) return false;
      ++at;
      ++digits;
    }
    if (digits == 0 || value != version[part]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vantoro::service::parse_version;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto version = parse_version(text);
  if (!version) return 0;
  check(digits_agree(text, *version));
  const std::string written = std::to_string((*version)[0]) + "." + std::to_string((*version)[1]) + "." +
                              std::to_string((*version)[2]);
  check(parse_version(written) == version);
  check(parse_version(" " + std::string(text) + "\n") == version);
  return 0;
}
