#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/registry.h"
#include "service/lessons/lesson_state.h"
#include "service/presence/clock.h"
#include "service/presence/eventlog.h"
#include "service/presence/ledger.h"
#include "service/runtime/settings.h"
#include "shared/records/ledger_records.h"
#include "shared/time/instant.h"

// The start of the service: what happened while it did not run, from the alive mark in lessons.json, the boot
// identity, the clocks and the System event log, as gaps that the lesson state turns into facts.
namespace vantoro::service {

// The watched providers' records from an instant on (build_event_query); tests hand in their own.
using EventLogReader = std::function<std::optional<EventQueryResult>(time::Instant since)>;

// One span of system time as the event log explains it, before it is cut into gaps.
struct RawInterval {
  GapCause cause = GapCause::Explained;
  std::string reason;
  time::Instant from{};
  time::Instant to{};
};

// What the records between the alive mark and now say.
struct EventReading {
  std::vector<RawInterval> intervals;
  // Where the log saw the service or the computer go down.
  std::optional<time::Instant> killed_at;
  std::optional<time::Instant> first_down;
};

// Whether RESULT already holds the records of the current start (every start after an unclean end followed by
// its Kernel-Power 41, and at least one start unless the boot is the alive mark's).
bool event_log_complete(const std::optional<EventQueryResult>& result, bool same_boot);

// The records of EVENTS with a time in [SINCE, UNTIL], in order, read as raw intervals.
EventReading read_event_records(const std::vector<EventRecord>& events, time::Instant since,
                                time::Instant until);

// The span from DOWN (clamped into [SINCE, UNTIL]) to UNTIL, labelled by the raw intervals that cover each
// piece
// ("off" over "sleep" over any other explanation over no explanation) and NotRunning where none does.
std::vector<Gap> cut_into_gaps(const std::vector<RawInterval>& intervals, time::Instant down,
                               time::Instant since, time::Instant until);

// The gaps in trusted time and the trusted "now" they end at.
struct StartGaps {
  std::vector<Gap> gaps;
  time::Instant now{};
};

// The time the service did not run, from SAVED's alive mark and stop time, BOOT, the trusted clock (whose
// platform clock gives the system time and ticks and makes the waits for the event log) and READ_LOG.
StartGaps find_start_gaps(const records::Saved& saved, std::string_view boot, Clock& trusted,
                          const StartSettings& settings, const EventLogReader& read_log);

// Loads the accounts, plans, lessons.json and the clock, reconstructs the time the service did not run,
// replays it against the lesson state, saves and appends what that produced, and returns the ledger, on the
// machine's CLOCK, REGISTRY and System event log unless told otherwise.
std::shared_ptr<Ledger> reconcile_at_start(platform::Clock& clock = platform::system_clock(),
                                           platform::Registry& registry = platform::system_registry(),
                                           const StartSettings& settings = {},
                                           const EventLogReader& read_log = build_event_query);

}  // namespace vantoro::service
