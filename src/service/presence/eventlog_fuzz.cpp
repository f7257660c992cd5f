// Any rendered event text: an accepted record, written again as a plain rendered record, reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/presence/eventlog.h"
#include "shared/time/text.h"

namespace {

// Escapes the five XML special characters and also CR, tab and LF as character references, because
// pugixml's default parse normalises raw line breaks and white space in attributes and would not
// give the same text back.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantoro::service;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = parse_event_xml(text);
  // Inputs that the parser refuses are not checked further.
  if (!record) return 0;
  // Rebuilds the record in the plain rendered form: self-closing Provider and TimeCreated, EventID
  // as text, and one named Data element per entry.
  std::string again = "<Event><System><Provider Name='" + escaped(record->provider) + "'/><EventID>" +
                      std::to_string(record->event_id) + "</EventID><TimeCreated SystemTime='" +
                      vantoro::time::format_timestamp(record->time_created) + "'/></System><EventData>";
  for (const auto& [name, value] : record->data) {
    again += "<Data Name='" + escaped(name) + "'>" + escaped(value) + "</Data>";
  }
  again += "</EventData></Event>";
  // The rebuilt text must parse to an equal record; any difference aborts so that the fuzzer
  // reports the input.
  if (parse_event_xml(again) != record) std::abort();
  return 0;
}
