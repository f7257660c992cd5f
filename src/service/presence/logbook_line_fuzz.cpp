// Logbook lines as a start reads them back from the file: the sequence number the reader takes from a
// valid UTF-8 line equals the line's "seq" as the generic document reader finds it, and a line written
// with any sequence number the reader accepted gives that number back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/presence/logbook.h"
#include "shared/json/json.h"
#include "shared/records/logbook_entry.h"
#include "shared/text/utf8.h"

namespace {

using namespace vantoro;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto seq = service::logbook_line_seq(line);
  // A start checks the UTF-8 of a line before it takes the seq; the seq reader skips the other members
  // unchecked, where the document reader refuses the line.
  if (!seq || !text::is_valid_utf8(line)) return 0;
  auto document = json::parse(line);
  check(document.ok() && document->as_object() != nullptr);
  const json::Value* member = document->find("seq");
  check(member != nullptr && member->as_number() != nullptr);
  check(member->as_number()->kind() == json::Number::Kind::Unsigned &&
        member->as_number()->as_unsigned() == *seq);

  records::LogbookLineHead head;
  head.seq = *seq;
  head.boot = "fuzz";
  records::PlanEntry entry;
  entry.value = *std::move(document);
  const std::string written = records::write_logbook_line(head, entry);
  check(service::logbook_line_seq(written) == seq);
  return 0;
}
