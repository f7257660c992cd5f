#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "shared/json/json.h"
#include "shared/records/ledger_records.h"
#include "shared/time/instant.h"

// What a logbook line carries: the chain head and exactly one entry.
namespace vantoro::records {

// The line every open of a logbook appends: the program's version, and `installed` when that open
// created the file (the key is left out otherwise).
struct StartEntry {
  static constexpr std::string_view wire_name = "start";
  std::string version;
  bool installed = false;

  bool operator==(const StartEntry&) const = default;
};

// The lesson settings of an account as they were stored.
struct SettingsEntry : json::Newtype<json::Value> {
  static constexpr std::string_view wire_name = "settings";
};

// A change of the system clock that the ledger noticed; both times as time texts.
struct ClockChange {
  static constexpr std::string_view wire_name = "clock";
  std::string old_time;  // "old"
  std::string new_time;  // "new"

  bool operator==(const ClockChange&) const = default;
};

// A plan as it was stored.
struct PlanEntry : json::Newtype<json::Value> {
  static constexpr std::string_view wire_name = "plan";
};

// The payload of one line, written under its alternative's key ("fact", "start", "settings", "clock",
// "plan"); on its own (json::to_string) it is written as {"<key>":<payload>}.
using LogbookEntry = std::variant<Fact, StartEntry, SettingsEntry, ClockChange, PlanEntry>;

// The members before the entry, in their order.
struct LogbookLineHead {
  std::uint64_t seq = 1;
  // Lower-case hex SHA-256 of the previous line's text; empty on the first line.
  std::string prev;
  // System time of the writing, as a time text with three fraction digits.
  time::Instant at{};
  std::string boot;
  // Milliseconds since the system started.
  std::uint64_t mono = 0;
};

// One logbook line without its "\n": {"v":1,"seq":..,"prev":..,"at":..,"boot":..,"mono":..,"<key>":..}.
std::string write_logbook_line(const LogbookLineHead& head, const LogbookEntry& entry);

}  // namespace vantoro::records

namespace vantoro::json {

// "installed" is written only when true; reading accepts it missing, true or false.
template <>
struct Codec<records::StartEntry> {
  static bool read(Reader& r, records::StartEntry& out);
  static bool from_value(const Value& v, records::StartEntry& out, std::string& error);
  template <class Sink>
  static void write(Sink& s, const records::StartEntry& v) {
    s.begin_object();
    s.key("version");
    s.string(v.version);
    if (v.installed) {
      s.key("installed");
      s.boolean(true);
    }
    s.end_object();
  }
};

template <>
struct Record<records::ClockChange> {
  using T = records::ClockChange;
  static constexpr std::string_view description = "struct ClockChange";
  static constexpr auto fields = std::tuple{
      field("old", &T::old_time),
      field("new", &T::new_time),
  };
};

}  // namespace vantoro::json
