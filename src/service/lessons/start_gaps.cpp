#include "service/lessons/start_gaps.h"

#include <string_view>

#include "service/lessons/auto_join.h"
#include "service/lessons/device_state.h"
#include "service/lessons/participation.h"

namespace vantoro::service {

namespace {

// A saved idle reason the running state knows; anything else was the device being off.
std::string restored_reason(std::string_view saved) {
  for (const std::string_view known : {reasons::kSleep, reasons::kSignedOut, reasons::kLocked}) {
    if (saved == known) return std::string(known);
  }
  return std::string(reasons::kOff);
}

// Open lapse facts end where the service stopped running; an open "vantoro_stopped" fact is the gap's own.
LedgerEntries apply_not_running(LedgerState& state, const Gap& gap) {
  LedgerEntries entries = end_device_idle(state, gap.from);
  std::vector<std::string> lapse_reasons;
  if (const auto& current = state.saved.current) {
    for (const records::Fact& fact : current->off) {
      if (fact.reason != reasons::kVantoroStopped) lapse_reasons.push_back(fact.reason.value_or(""));
    }
  }
  for (const std::string& reason : lapse_reasons)
    append_entries(entries, take_facts(state, reason, gap.from));
  append_entries(entries, record_lapse_fact(state, reasons::kVantoroStopped, gap.from, gap.to));
  return entries;
}

// Nothing is known about the gap: every open logbook gets a "no_record" fact covering it.
LedgerEntries apply_unexplained(LedgerState& state, const Gap& gap) {
  LedgerEntries entries = end_device_idle(state, gap.from);
  append_entries(entries, take_facts(state, std::nullopt, gap.from));
  records::Fact no_record = new_fact(state, std::nullopt, records::FactKind::NoRecord, gap.reason, gap.from);
  close_fact_at(no_record, gap.to);
  entries.emplace_back().entry = std::move(no_record);
  return entries;
}

}  // namespace

void restore_runtime_state(LedgerState& state, bool locked, bool signed_out) {
  records::Saved& saved = state.saved;
  saved.stopped.reset();
  LessonRuntime runtime;
  runtime.is_locked = locked;
  runtime.is_signed_out = signed_out;
  runtime.app_grace = true;
  if (saved.idle) {
    runtime.idle_since = saved.idle->since;
    runtime.idle_reason = restored_reason(saved.idle->reason);
  } else if (saved.current && saved.current->idle) {
    const records::Fact& idle = *saved.current->idle;
    runtime.idle_since = fact_from(idle);
    runtime.idle_reason = restored_reason(idle.reason.value_or(""));
  }
  state.runtime = std::move(runtime);
}

LedgerEntries apply_reconciliation(LedgerState& state, const std::vector<Gap>& gaps, time::Instant now,
                                   const std::optional<std::string>& account,
                                   const std::vector<LessonOccurrence>& occurrences) {
  // A fresh state has never considered planned lessons: they are looked at once, at now.
  const bool was_scheduled = state.saved.scheduled.has_value();
  LedgerEntries entries;
  for (std::size_t index = 0; index < gaps.size(); ++index) {
    const Gap& gap = gaps[index];
    append_entries(entries, was_scheduled ? auto_join_tick(state, account, occurrences, gap.from)
                                          : end_due_lessons(state, gap.from));
    // The device was idle when the service went away: an unclean end of that time records nothing.
    if (index == 0 && gap.cause == GapCause::Unexplained && gap.reason == reasons::kUncleanShutdown &&
        state.runtime.idle_since) {
      continue;
    }
    state.runtime.replay_gap = gap;
    switch (gap.cause) {
      case GapCause::Explained:
        append_entries(entries, begin_device_idle(state, gap.from, gap.reason));
        break;
      case GapCause::NotRunning:
        append_entries(entries, apply_not_running(state, gap));
        break;
      case GapCause::Unexplained:
        append_entries(entries, apply_unexplained(state, gap));
        break;
    }
  }
  append_entries(entries, auto_join_tick(state, account, occurrences, now));
  state.runtime.replay_gap.reset();
  append_entries(entries, settle_device_idle(state, now));
  return entries;
}

}  // namespace vantoro::service
