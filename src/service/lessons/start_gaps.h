#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/lessons/lesson_state.h"
#include "shared/records/ledger_records.h"
#include "shared/time/instant.h"

// The start of the service: the running state from lessons.json, and the time the service did not run
// replayed against it.
namespace vantoro::service {

// The running state from the loaded record (STATE's saved) and the console's state: the flags, the
// application's start-up grace and the idle phase that was running when the service went away.
void restore_runtime_state(LedgerState& state, bool locked, bool signed_out);

// Replays GAPS in order up to NOW: lessons ended or joined at each gap's start, then the gap itself (idle,
// not running, or without a record), then the device state at NOW.
LedgerEntries apply_reconciliation(LedgerState& state, const std::vector<Gap>& gaps, time::Instant now,
                                   const std::optional<std::string>& account,
                                   const std::vector<LessonOccurrence>& occurrences);

}  // namespace vantoro::service
