#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "service/lessons/device_event.h"
#include "service/lessons/participation.h"
#include "service/lessons/plan_cache.h"
#include "service/presence/ledger.h"
#include "shared/time/instant.h"

// The ledger's periodic step: the wrong-clock record, the console's account and the automatic joining of
// its planned lessons, with the order to start a lesson that has just become current.
namespace vantoro::service {

// Runs twice a second on the timer thread; writes and appends only when it recorded something.
void ledger_tick(Ledger& ledger);

// During a participation that has not been stopped: stamps the alive mark and saves lessons.json when the
// mark is MAX_AGE old or older. A quiet lesson records nothing for minutes, and the next start counts
// everything after the mark as time without record.
void ledger_refresh_alive_mark(Ledger& ledger, std::chrono::milliseconds max_age);

// A device event of the control handler: the tick first, then the event's step (lessons.json always written).
void ledger_device_event(Ledger& ledger, DeviceEvent event);

// The occurrences of the account's plan from SCHEDULED (kept within the last 7 days, never after NOW) to NOW.
std::vector<LessonOccurrence> lessons_since_scheduled(const PlanCache& plans, std::string_view account,
                                                      std::optional<time::Instant> scheduled,
                                                      time::Instant now);

// The occurrence of the lesson that became current between BEFORE and AFTER; none when the current lesson
// stayed the same or is not among OCCURRENCES.
std::optional<LessonOccurrence> detect_lesson_start(const std::optional<CurrentLessonSummary>& before,
                                                    const std::optional<CurrentLessonSummary>& after,
                                                    const std::vector<LessonOccurrence>& occurrences);

}  // namespace vantoro::service
