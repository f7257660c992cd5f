/*
 * Keeps the System and Application event logs as folders of XML files under the system root, one
 * record per file. query_system_log reads the System folder's files in byte order of their names
 * and decodes each one. It keeps the records that match the query, up to the limit.
 * report_error_event writes one error record into the Application folder, under a name that begins
 * with the time. Only two query forms are understood: "*" for everything, or a list of providers
 * together with a start time, built from the kQuery and kClause pieces.
 */
#include "platform/eventlog.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <sstream>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/utf16.h"
#include "platform/win_error.h"
#include "shared/time/text.h"

namespace vantoro::platform {
namespace {

constexpr std::string_view kLogFolder = "/eventlog/System";
constexpr std::string_view kApplicationLogFolder = "/eventlog/Application";
constexpr std::string_view kEventNamespace = "http://schemas.microsoft.com/win/2004/08/events/event";
constexpr int kErrorLevel = 2;
constexpr std::string_view kQueryHead = "*[System[Provider[";
constexpr std::string_view kQueryTimeHead = "] and TimeCreated[@SystemTime>='";
constexpr std::string_view kQueryTail = "']]]";
constexpr std::string_view kClauseHead = "@Name='";
constexpr std::string_view kClauseSeparator = " or ";

// What the stand-in understands of a query: everything, or these providers from this time on.
struct Filter {
  // Names taken from the @Name clauses; a record's provider must equal one of them exactly.
  std::vector<std::string> providers;
  // Records created earlier than this are dropped; a record at exactly this time passes.
  time::Instant since{};
};

// Turns @Name='A' or @Name='B' into {A, B}. An empty list, a missing closing quote, or a trailing
// " or " gives nothing.
std::optional<std::vector<std::string>> read_provider_clauses(std::string_view clauses) {
  std::vector<std::string> providers;
  while (true) {
    if (!clauses.starts_with(kClauseHead)) return std::nullopt;
    clauses.remove_prefix(kClauseHead.size());
    const std::size_t quote = clauses.find('\'');
    if (quote == std::string_view::npos) return std::nullopt;
    providers.emplace_back(clauses.substr(0, quote));
    clauses.remove_prefix(quote + 1);
    if (clauses.empty()) return providers;
    if (!clauses.starts_with(kClauseSeparator)) return std::nullopt;
    clauses.remove_prefix(kClauseSeparator.size());
  }
}

// No filter for "*"; an error for a query the stand-in does not know.
Result<std::optional<Filter>> read_query(std::string_view query) {
  if (query == "*") return std::optional<Filter>();
  const Error invalid = win_error(kErrorEvtInvalidQuery);
  if (!query.starts_with(kQueryHead) || !query.ends_with(kQueryTail)) return invalid;
  query.remove_prefix(kQueryHead.size());
  query.remove_suffix(kQueryTail.size());
  // Example: *[System[Provider[@Name='X'] and TimeCreated[@SystemTime>='T']]] loses its head and
  // tail, which leaves @Name='X' before the time head and T after it.
  const std::size_t time_at = query.find(kQueryTimeHead);
  if (time_at == std::string_view::npos) return invalid;
  auto providers = read_provider_clauses(query.substr(0, time_at));
  auto since = time::parse_timestamp(query.substr(time_at + kQueryTimeHead.size()));
  if (!providers || !since) return invalid;
  return std::optional<Filter>(Filter{std::move(*providers), *since});
}

// Drops any namespace prefix, so ev:Provider and Provider compare equal.
std::string_view local_name(const char* name) {
  const std::string_view full = name;
  const std::size_t colon = full.find(':');
  return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

// The first element in document order, at any depth, with that local name. When there is none, the
// node is empty and its attribute lookups come back empty too.
pugi::xml_node find_element(pugi::xml_node root, std::string_view name) {
  return root.find_node([&](pugi::xml_node node) {
    return node.type() == pugi::node_element && local_name(node.name()) == name;
  });
}

// Whether the record is one of the providers' from the filter's time on; a record without a readable
// provider or time matches no such query.
bool matches(const std::string& record, const Filter& filter) {
  pugi::xml_document document;
  // A record that does not parse never matches a filtered query.
  if (!document.load_buffer(record.data(), record.size())) return false;
  const pugi::xml_attribute provider = find_element(document, "Provider").attribute("Name");
  const pugi::xml_attribute created = find_element(document, "TimeCreated").attribute("SystemTime");
  if (provider.empty() || created.empty()) return false;
  if (std::find(filter.providers.begin(), filter.providers.end(), provider.value()) == filter.providers.end())
    return false;
  const auto time = time::parse_timestamp(created.value());
  return time && *time >= filter.since;
}

// The record as EvtRender hands it over: UTF-16 (what is no text becomes U+FFFD), without trailing NULs.
std::string rendered(const std::string& bytes) {
  std::string text = from_utf16(to_utf16(bytes));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace

Result<std::vector<std::string>> query_system_log(std::string_view query, std::size_t limit) {
  auto filter = read_query(query);
  if (!filter) return filter.error();
  // A missing System folder is reported as an unknown channel, not as a missing file.
  const std::string folder = windows_path_of(system_root() + std::string(kLogFolder));
  if (!path_exists(folder)) return win_error(kErrorEvtChannelNotFound);
  auto names = list_directory(folder);
  if (!names) return names.error();
  // Sorted by bytes, whatever order list_directory returned. Time-prefixed names of equal length
  // therefore come out in time order.
  std::sort(names->begin(), names->end());
  std::vector<std::string> records;
  for (const std::string& name : *names) {
    // The limit counts kept records only and is checked before each read, so a limit of 0 reads no
    // file.
    if (records.size() >= limit) break;
    auto bytes = read_file(folder + "\\" + name);
    // Any file that cannot be read ends the whole query with its error.
    if (!bytes) return bytes.error();
    std::string record = rendered(*bytes);
    // A file that holds nothing, or only NULs, is skipped and does not count toward the limit.
    if (record.empty()) continue;
    if (*filter && !matches(record, **filter)) continue;
    records.push_back(std::move(record));
  }
  return records;
}

Status report_error_event(std::string_view source, std::string_view text) {
  // One instant serves both TimeCreated and the file name, so the two agree.
  const time::Instant now = std::chrono::system_clock::now();
  pugi::xml_document document;
  pugi::xml_node event = document.append_child("Event");
  event.append_attribute("xmlns") = std::string(kEventNamespace).c_str();
  pugi::xml_node system = event.append_child("System");
  system.append_child("Provider").append_attribute("Name") = std::string(source).c_str();
  // Every record written here has event ID 1 and level 2.
  system.append_child("EventID").text() = 1;
  system.append_child("Level").text() = kErrorLevel;
  system.append_child("TimeCreated").append_attribute("SystemTime") = time::format_timestamp(now).c_str();
  event.append_child("EventData").append_child("Data").text() = std::string(text).c_str();
  std::ostringstream xml;
  // Saved on one line, without indentation or an XML declaration.
  document.save(xml, "", pugi::format_raw | pugi::format_no_declaration);

  const std::string folder = windows_path_of(system_root() + std::string(kApplicationLogFolder));
  // Makes the Application folder, and any missing parent, on first use.
  if (Status made = create_directories(folder); !made) return made;
  // Named by the time, so that the log's order is the names' order; the process keeps two of its own apart.
  const std::string name =
      std::to_string(now.time_since_epoch().count()) + "-" + std::to_string(current_process_id()) + ".xml";
  // Written to a .tmp file and renamed, so the final name never shows a partly written record.
  return write_file_atomic(folder + "\\" + name, xml.str());
}

}  // namespace vantoro::platform
