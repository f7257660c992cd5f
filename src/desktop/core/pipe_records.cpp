/*
 * Reads reply lines into the desktop's Reply variant and renders a reply as a one-line debug text.
 * parse_reply passes the reader's result through and rewrites only its error message. put_quoted
 * writes the quoted and escaped string text used by the debug form.
 */
#include "desktop/core/pipe_records.h"

#include "desktop/core/debug_form.h"
#include "shared/records/reply_message.h"

namespace vantoro::desktop {

Result<Reply> parse_reply(std::string_view text) {
  auto reply = json::from_text<Reply>(text);
  // The position suffix is taken off only where the header says the reader's message has none: a
  // variant with data written as a bare string. The tests show "\"Success\"" failing with no line
  // or column.
  if (!reply.ok()) return make_error(records::without_bare_form_position(reply.message()));
  return reply;
}

namespace debug_form {

void put_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += "\\u{";
          out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xf];
          out += kHex[static_cast<unsigned char>(c) & 0xf];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace debug_form

std::string debug_text(const Reply& reply) { return debug_form::variant_text(reply); }

}  // namespace vantoro::desktop
