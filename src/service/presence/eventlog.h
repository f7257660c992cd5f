#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/time/instant.h"

// What the System event log says about the time the service did not run: the records of the providers that
// report shutdowns, starts, sleep, sign-outs and killed services, from a given instant on.
namespace vantoro::service {

// The watched providers, in the order the query names them.
inline constexpr std::array<std::string_view, 5> kWatchedProviders = {
    "Microsoft-Windows-Kernel-General", "Microsoft-Windows-Kernel-Power",
    "Microsoft-Windows-Power-Troubleshooter", "Microsoft-Windows-Winlogon", "Service Control Manager"};

struct EventRecord {
  std::string provider;
  std::uint32_t event_id = 0;
  time::Instant time_created{};
  // The named Data elements; a later one of the same name replaces the earlier.
  std::map<std::string, std::string, std::less<>> data;

  bool operator==(const EventRecord&) const = default;
};

struct EventQueryResult {
  // Sorted by time, the log's order kept among equal times.
  std::vector<EventRecord> events;
  // The time of the oldest record the log still holds; none for an empty log or one whose oldest record does
  // not read.
  std::optional<time::Instant> oldest;
};

// One "@Name='<provider>'" clause per provider.
std::vector<std::string> format_provider_clauses(std::span<const std::string_view> providers);

// The query for the watched providers' records at or after SINCE.
std::string event_query_text(time::Instant since);

// The watched providers' records from SINCE on and the oldest record's time; none when the log cannot be
// read.
std::optional<EventQueryResult> build_event_query(time::Instant since);

// The record a rendered event XML describes; none when it lacks a provider, a time or a valid id, or is not
// well-formed.
std::optional<EventRecord> parse_event_xml(std::string_view text);

}  // namespace vantoro::service
