#include "platform/ansi.h"

#include <array>

#include "platform/utf16.h"

namespace vantoro::platform {

namespace {

// 0x80 to 0x9F; the five bytes Windows-1252 leaves undefined stand for the control characters of the same
// number, as the system converts them.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t unit_of(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char16_t{byte};
}

}  // namespace

std::string from_ansi(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  for (char byte : bytes) units.push_back(unit_of(static_cast<unsigned char>(byte)));
  return from_utf16(units);
}

std::string to_ansi(std::string_view text) {
  std::string out;
  for (char16_t unit : to_utf16(text)) {
    char byte = '?';
    for (unsigned value = 0; value < 256; ++value) {
      if (unit_of(static_cast<unsigned char>(value)) == unit) {
        byte = static_cast<char>(value);
        break;
      }
    }
    out += byte;
  }
  return out;
}

}  // namespace vantoro::platform
