#include "desktop/assets/generator/cpp_literal.h"

namespace vantoro::desktop {
namespace {

constexpr std::size_t kLineWidth = 100;

}  // namespace

std::string cpp_string_literal(std::string_view bytes) {
  std::string out = "\"";
  std::size_t line_start = 0;
  for (const char c : bytes) {
    if (out.size() - line_start >= kLineWidth) {
      out += "\"\n    \"";
      line_start = out.size() - 1;
    }
    const auto byte = static_cast<unsigned char>(c);
    // "?" is escaped too, so no two of them ever start a trigraph for an older compiler.
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      out += '\\';
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    }
  }
  out += '"';
  return out;
}

}  // namespace vantoro::desktop
