// Logbook lines as a start reads them back from the file: the sequence number the reader takes from a
// valid UTF-8 line equals the line's "seq" as the generic document reader finds it (which refuses such a
// line only for what the seq reader does not look at), and a line written with any sequence number the
// reader accepted gives that number back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "service/presence/logbook.h"
#include "shared/json/json.h"
#include "shared/records/logbook_entry.h"
#include "shared/text/utf8.h"

namespace {

using namespace vantoro;

void check(bool condition) {
  if (!condition) std::abort();
}

// The seq reader checks only the syntax of the members it skips, not how deep they nest, a number's range
// or an escape's code point; the document reader refuses those.
bool refused_for_a_skipped_value(std::string_view error) {
  for (std::string_view kind : {"number out of range", "recursion limit exceeded",
                                "invalid unicode code point", "lone leading surrogate in hex escape"}) {
    if (error.starts_with(kind)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto seq = service::logbook_line_seq(line);
  // A start checks the UTF-8 of a line before it takes the seq; the seq reader skips the other members
  // unchecked, where the document reader refuses the line.
  if (!seq || !text::is_valid_utf8(line)) return 0;
  auto document = json::parse(line);
  if (!document.ok()) {
    check(refused_for_a_skipped_value(document.message()));
    return 0;
  }
  check(document->as_object() != nullptr);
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
