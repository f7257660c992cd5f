/*
 * Turns the System event log into sorted records. It builds a query that names the watched
 * providers and a start time, parses the rendered XML of each returned record into an EventRecord,
 * and sorts the records by creation time. Parsing walks every element once and fills a RecordParts
 * by local element name. A record is accepted only when the provider, the id and the time were all
 * found. A second query over the whole log, limited to one record, supplies the oldest record's
 * time.
 */
#include "service/presence/eventlog.h"

#include <algorithm>
#include <charconv>
#include <pugixml.hpp>

#include "platform/eventlog.h"
#include "shared/time/text.h"

namespace vantoro::service {
namespace {

// Strips a namespace prefix so that 'e:Provider' and 'Provider' match alike; only the first colon
// counts.
std::string_view local_name(const char* name) {
  const std::string_view full = name;
  const std::size_t colon = full.find(':');
  return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

// Whether the element whose name starts at OFFSET of TEXT was written as an empty-element tag: the tree does
// not keep it, so the tag is read again from the source, over quoted attribute values.
bool written_self_closing(std::string_view text, std::ptrdiff_t offset) {
  // offset_debug gives a negative offset when the parser kept no position; such an element counts
  // as not self-closing.
  if (offset < 0) return false;
  // Tracks an open quoted attribute value, so a '>' or '/>' inside Note='x/>' does not end the
  // tag.
  char quote = '\0';
  for (auto i = static_cast<std::size_t>(offset); i < text.size(); ++i) {
    const char c = text[i];
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      // The tag is self-closing only when the character before its first unquoted '>' is '/', as
      // in <Provider Name='x'/>.
      return i > 0 && text[i - 1] == '/';
    }
  }
  // Text that ends before any unquoted '>' gives a tag that is not self-closing.
  return false;
}

// The element's own text up to its first child element, entities resolved.
std::string leading_text(pugi::xml_node element) {
  std::string text;
  for (pugi::xml_node child : element.children()) {
    // Stops at the first child element, so text after a nested element is not part of the value.
    if (child.type() == pugi::node_element) break;
    // Both plain text and CDATA are kept; comments and processing instructions are skipped.
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  return text;
}

std::optional<std::uint32_t> read_event_id(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  // Trims surrounding white space, so ' 41 \n' becomes '41'.
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  // from_chars itself refuses a '+' sign, so it is dropped here and '+41' reads as 41.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t id = 0;
  // For an unsigned type from_chars refuses '-1' and reports 4294967296 as out of range; both give
  // none.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // A partial read such as '4x1' stops at 'x', so end falls short of the text's end and the id is
  // refused; a lone '+' leaves empty text.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

// Each optional stays empty until its element is seen; a later matching element overwrites an
// earlier value.
struct RecordParts {
  std::optional<std::string> provider;
  std::optional<std::uint32_t> event_id;
  std::optional<time::Instant> time_created;
  std::map<std::string, std::string, std::less<>> data;
};

void read_element(pugi::xml_node element, std::string_view source, RecordParts& parts) {
  const std::string_view name = local_name(element.name());
  const bool self_closing = written_self_closing(source, element.offset_debug());
  if (name == "Provider") {
    const pugi::xml_attribute provider = element.attribute("Name");
    // Provider counts only when it is self-closing with a Name; <Provider Name='x'></Provider> is
    // ignored and leaves any earlier value in place.
    if (self_closing && provider) parts.provider = provider.value();
  } else if (name == "TimeCreated") {
    const pugi::xml_attribute time = element.attribute("SystemTime");
    if (self_closing && time) {
      auto parsed = time::parse_timestamp(time.value());
      // An unreadable SystemTime clears a time read earlier rather than keeping it.
      parts.time_created = parsed ? std::optional(*parsed) : std::nullopt;
    }
  } else if (name == "EventID") {
    // The id comes from the element's text, so only a non-self-closing EventID gives one;
    // attributes such as Qualifiers are ignored.
    if (!self_closing) parts.event_id = read_event_id(leading_text(element));
  } else if (name == "Data") {
    const pugi::xml_attribute key = element.attribute("Name");
    // Data without a Name is skipped, a self-closing one stores an empty value, and a repeated
    // name keeps the last value.
    if (key) parts.data[key.value()] = self_closing ? std::string() : leading_text(element);
  }
}

}  // namespace

std::vector<std::string> format_provider_clauses(std::span<const std::string_view> providers) {
  std::vector<std::string> clauses;
  clauses.reserve(providers.size());
  for (std::string_view provider : providers) clauses.push_back("@Name='" + std::string(provider) + "'");
  return clauses;
}

std::string event_query_text(time::Instant since) {
  std::string clauses;
  for (const std::string& clause : format_provider_clauses(kWatchedProviders)) {
    // Joined with ' or ', so the query matches a record from any watched provider.
    if (!clauses.empty()) clauses += " or ";
    clauses += clause;
  }
  // The bound is inclusive (>=); the test shows format_time_text writing whole seconds as
  // 08:00:00.000Z.
  return "*[System[Provider[" + clauses + "] and TimeCreated[@SystemTime>='" + time::format_time_text(since) +
         "']]]";
}

std::optional<EventQueryResult> build_event_query(time::Instant since) {
  // No result from the platform means the log could not be read, and the whole query then gives
  // none.
  auto texts = platform::query_system_log(event_query_text(since));
  if (!texts) return std::nullopt;
  EventQueryResult result;
  for (const std::string& text : *texts) {
    // Records that fail to parse are dropped without failing the query.
    if (auto record = parse_event_xml(text)) result.events.push_back(std::move(*record));
  }
  std::stable_sort(
      result.events.begin(), result.events.end(),
      [](const EventRecord& a, const EventRecord& b) { return a.time_created < b.time_created; });
  // A failure of this second query also gives none and discards the events already read.
  auto first = platform::query_system_log("*", 1);
  if (!first) return std::nullopt;
  if (!first->empty()) {
    // An unreadable oldest record leaves oldest empty rather than failing the query.
    if (auto oldest = parse_event_xml(first->front())) result.oldest = oldest->time_created;
  }
  return result;
}

std::optional<EventRecord> parse_event_xml(std::string_view text) {
  pugi::xml_document document;
  // The text as it is (no conversion), so that the parser's offsets point into it.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata;
  // Fails on malformed XML and on empty text, which has no document element.
  if (!document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8)) return std::nullopt;
  RecordParts parts;
  // The walker visits every node in document order, so elements are read wherever they sit, not
  // only under System.
  struct Walker final : pugi::xml_tree_walker {
    std::string_view source;
    RecordParts* parts = nullptr;
    bool for_each(pugi::xml_node& node) override {
      if (node.type() == pugi::node_element) read_element(node, source, *parts);
      return true;
    }
  } walker;
  walker.source = text;
  walker.parts = &parts;
  document.traverse(walker);
  // Provider, id and time are required; the data map may be empty.
  if (!parts.provider || !parts.event_id || !parts.time_created) return std::nullopt;
  return EventRecord{std::move(*parts.provider), *parts.event_id, *parts.time_created, std::move(parts.data)};
}

}  // namespace vantoro::service
