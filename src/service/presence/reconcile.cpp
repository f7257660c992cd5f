/*
 * Works out at service start what happened between the saved alive mark and now. find_start_gaps
 * checks the trusted clock against the computer's clock and tick count, reads the event log from
 * the mark again while event_log_complete says records may be missing, and passes the records
 * through EventMachine to get raw intervals. cut_into_gaps splits the span from the moment the
 * service went down into gaps, each taken from the lowest-ranked interval covering it, and the
 * gaps are then shifted into trusted time. reconcile_at_start applies them to the console user's
 * lessons, builds the Ledger and, under its mutex, saves the lessons and appends the entries.
 */
#include "service/presence/reconcile.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "platform/files.h"
#include "platform/session.h"
#include "service/install/install_settings.h"
#include "service/lessons/accounts.h"
#include "service/lessons/participation.h"
#include "service/lessons/start_gaps.h"
#include "service/presence/device_tokens.h"
#include "service/presence/ledger_tick.h"
#include "service/presence/logbook.h"
#include "shared/json/json.h"
#include "shared/time/text.h"

namespace vantoro::service {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view kKernelGeneral = "Microsoft-Windows-Kernel-General";
constexpr std::string_view kKernelPower = "Microsoft-Windows-Kernel-Power";
constexpr std::string_view kPowerTroubleshooter = "Microsoft-Windows-Power-Troubleshooter";
constexpr std::string_view kWinlogon = "Microsoft-Windows-Winlogon";
constexpr std::string_view kServiceControlManager = "Service Control Manager";

constexpr std::uint32_t kStartEvent = 12;
constexpr std::uint32_t kStopEvent = 13;
constexpr std::uint32_t kUncleanRebootEvent = 41;
constexpr std::uint32_t kSleepEvent = 506;
constexpr std::uint32_t kWakeEvent = 507;
constexpr std::uint32_t kSleepReportEvent = 1;
constexpr std::uint32_t kLogonEvent = 7001;
constexpr std::uint32_t kLogoffEvent = 7002;
constexpr std::uint32_t kServiceTerminatedEvent = 7034;
constexpr std::uint32_t kServiceTerminatedRecoveryEvent = 7031;

// A computer up for less than this was started for this run: the time before counts as off.
constexpr milliseconds kFreshBootTicks{300'000};
// A difference this large between the wall clock and the ticks since the alive mark means the clock was set.
constexpr std::int64_t kImplausibleSeconds = 120;

time::Instant system_now(platform::Clock& system) {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(system.wall_now());
}

// On overflow, saturates toward the direction of the shift: earliest instant for a negative one,
// latest otherwise.
time::Instant shifted(time::Instant t, std::chrono::nanoseconds by) {
  if (auto moved = time::checked_add(t, by)) return *moved;
  return by.count() < 0 ? time::kEarliestInstant : time::kLatestInstant;
}

// Gives nullopt both when the member is absent and when its text is no timestamp.
std::optional<time::Instant> data_time(const EventRecord& record, std::string_view name) {
  const auto found = record.data.find(name);
  if (found == record.data.end()) return std::nullopt;
  auto parsed = time::parse_timestamp(found->second);
  return parsed ? std::optional(*parsed) : std::nullopt;
}

// Keeps the first time given, so a second sleep or sign-out record before the closing one does not
// move the span's start.
void set_once(std::optional<time::Instant>& slot, time::Instant t) {
  if (!slot) slot = t;
}

// The event machine over the records between the alive mark and now.
class EventMachine {
 public:
  // floor_ is the earliest time a span may start: the alive mark, then each computer start.
  explicit EventMachine(time::Instant since) : floor_(since) {}

  void take(const EventRecord& record) {
    const time::Instant t = record.time_created;
    const std::string_view provider = record.provider;
    const std::uint32_t id = record.event_id;
    if (provider == kKernelPower && id == kSleepEvent) {
      set_once(sleep_from_, t);
    } else if (provider == kKernelPower && id == kWakeEvent) {
      // The wake closes and clears the open sleep; a wake with no sleep open emits nothing.
      if (sleep_from_) emit(reasons::kSleep, *std::exchange(sleep_from_, std::nullopt), t);
    } else if (provider == kPowerTroubleshooter && id == kSleepReportEvent) {
      const auto slept = data_time(record, "SleepTime");
      const auto woke = data_time(record, "WakeTime");
      // A sleep report gives both ends itself; any overlap with a 506/507 span shares the same
      // reason.
      if (slept && woke) emit(reasons::kSleep, *slept, *woke);
    } else if (provider == kWinlogon && id == kLogoffEvent) {
      set_once(signed_out_from_, t);
    } else if (provider == kWinlogon && id == kLogonEvent) {
      // A logon closes both a sign-out span and the off span a start opened, so a start counts as
      // off until someone logs on.
      if (signed_out_from_) emit(reasons::kSignedOut, *std::exchange(signed_out_from_, std::nullopt), t);
      if (off_from_) emit(reasons::kOff, *std::exchange(off_from_, std::nullopt), t);
    } else if (provider == kKernelGeneral && id == kStopEvent) {
      // Each stop replaces last_stop_, but first_down keeps the first stop after the mark.
      const time::Instant stop = data_time(record, "StopTime").value_or(t);
      last_stop_ = stop;
      set_once(reading_.first_down, stop);
    } else if (provider == kKernelGeneral && id == kStartEvent) {
      start(data_time(record, "StartTime").value_or(t));
    } else if (provider == kServiceControlManager &&
               (id == kServiceTerminatedEvent || id == kServiceTerminatedRecoveryEvent)) {
      const auto name = record.data.find("param1");
      // Only terminations of this service count, and the first one is kept.
      if (name != record.data.end() && name->second == kServiceDisplayName) set_once(reading_.killed_at, t);
    }
    // Recorded after handling, so a start's search for the last record before it does not see the
    // start itself.
    seen_.push_back(t);
  }

  // Closes spans still open at UNTIL; reading_ is moved out, so the machine serves one finish.
  EventReading finish(time::Instant until) {
    close_open_spans(until);
    return std::move(reading_);
  }

 private:
  void emit(std::string_view reason, time::Instant from, time::Instant to) {
    // Empty or reversed spans are dropped.
    if (from < to) reading_.intervals.push_back({GapCause::Explained, std::string(reason), from, to});
  }

  void close_open_spans(time::Instant at) {
    if (sleep_from_) emit(reasons::kSleep, *sleep_from_, at);
    if (signed_out_from_) emit(reasons::kSignedOut, *signed_out_from_, at);
    if (off_from_) emit(reasons::kOff, *off_from_, at);
  }

  // A Kernel-General 12: the computer started at STARTED.
  void start(time::Instant started) {
    // A start dated before the floor is placed at the floor, so no span reaches before the mark or
    // an earlier start.
    const time::Instant bound = std::max(floor_, started);
    close_open_spans(bound);
    if (last_stop_) {
      emit(reasons::kOff, *last_stop_, bound);
    } else {
      // No orderly stop before this start: the computer was last seen at the latest record before it.
      time::Instant last_seen = floor_;
      // Records at 10:05 and 10:20 and a start at 10:30 with no stop give an unexplained unclean
      // shutdown from 10:20 to 10:30.
      const auto before = std::lower_bound(seen_.begin(), seen_.end(), bound);
      if (before != seen_.begin()) last_seen = std::max(last_seen, *std::prev(before));
      if (last_seen < bound) {
        reading_.intervals.push_back(
            {GapCause::Unexplained, std::string(reasons::kUncleanShutdown), last_seen, bound});
      }
      set_once(reading_.first_down, last_seen);
    }
    // The spans of the previous boot end here; an off span opens until the next logon.
    floor_ = bound;
    off_from_ = bound;
    sleep_from_.reset();
    signed_out_from_.reset();
    last_stop_.reset();
  }

  time::Instant floor_;
  std::optional<time::Instant> sleep_from_;
  std::optional<time::Instant> signed_out_from_;
  std::optional<time::Instant> off_from_;
  std::optional<time::Instant> last_stop_;
  // The times of the records taken so far, in order.
  std::vector<time::Instant> seen_;
  EventReading reading_;
};

// Lower ranks win a piece that several intervals cover.
int rank(const RawInterval& interval) {
  if (interval.cause != GapCause::Explained) return 3;
  if (interval.reason == reasons::kOff) return 0;
  if (interval.reason == reasons::kSleep) return 1;
  return 2;
}

std::vector<Gap> one_gap(GapCause cause, std::string_view reason, time::Instant from, time::Instant to) {
  return {Gap{cause, std::string(reason), from, to}};
}

// The ticks between the alive mark and now when the mark carries a tick count of this boot, else the ticks
// since boot. A mark beyond the present count is damage and counts none; the comparison stays unsigned, since
// a damaged count need not fit a signed one.
milliseconds elapsed_ticks(const records::Alive& alive, bool same_boot, milliseconds tick) {
  // Another boot, or a mark without a tick count, leaves the ticks since boot; tick 5000 and mark
  // 3000 give 2000 ms, mark 6000 gives 0.
  if (!same_boot || !alive.mono) return tick;
  // A negative tick count is taken as 0 before the unsigned comparison.
  const auto now = static_cast<std::uint64_t>(std::max(tick.count(), milliseconds::rep{0}));
  return now > *alive.mono ? milliseconds(static_cast<milliseconds::rep>(now - *alive.mono))
                           : milliseconds(0);
}

// How far the wall clock moved from the alive mark beyond the ticks, in whole seconds; none when that does
// not fit in nanoseconds (a mark centuries away, which no tick count explains either).
std::optional<std::int64_t> wall_beyond_ticks(time::Instant now, time::Instant mark, milliseconds ticks) {
  // A wall clock that moved 10 minutes over 9 minutes of ticks gives 60; a difference or
  // subtraction that overflows gives nullopt.
  const auto wall = time::checked_difference(now, mark);
  std::int64_t beyond = 0;
  if (!wall || __builtin_sub_overflow(wall->count(), std::chrono::nanoseconds(ticks).count(), &beyond)) {
    return std::nullopt;
  }
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::nanoseconds(beyond)).count();
}

}  // namespace

// A start with no stop before it in the log is pending until a Kernel-Power 41 follows; a second
// start while pending, a missing result or a start still pending at the end all mean records may
// still arrive.
bool event_log_complete(const std::optional<EventQueryResult>& result, bool same_boot) {
  if (!result) return false;
  bool stop_seen = false;
  bool pending = false;
  std::size_t starts = 0;
  for (const EventRecord& record : result->events) {
    if (record.provider == kKernelGeneral && record.event_id == kStopEvent) {
      stop_seen = true;
    } else if (record.provider == kKernelGeneral && record.event_id == kStartEvent) {
      // A start after an unclean end whose Kernel-Power 41 is not in yet.
      if (pending) return false;
      ++starts;
      pending = !stop_seen;
      stop_seen = false;
    } else if (record.provider == kKernelPower && record.event_id == kUncleanRebootEvent) {
      pending = false;
    }
  }
  // For another boot the log must hold at least one start of it.
  return !pending && (starts > 0 || same_boot);
}

EventReading read_event_records(const std::vector<EventRecord>& events, time::Instant since,
                                time::Instant until) {
  EventMachine machine(since);
  for (const EventRecord& record : events) {
    // Records outside the span, ends included, are ignored.
    if (record.time_created >= since && record.time_created <= until) machine.take(record);
  }
  return machine.finish(until);
}

std::vector<Gap> cut_into_gaps(const std::vector<RawInterval>& intervals, time::Instant down,
                               time::Instant since, time::Instant until) {
  // The down time is held inside [since, until], and the pieces cover only down to until.
  down = std::min(std::max(down, since), until);
  std::vector<time::Instant> points = {down, until};
  for (const RawInterval& interval : intervals) {
    for (const time::Instant t : {interval.from, interval.to}) {
      // Only interval ends strictly inside (down, until) split the span; sorting and removing
      // duplicates give the piece borders.
      if (down < t && t < until) points.push_back(t);
    }
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  std::vector<Gap> gaps;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const time::Instant a = points[i - 1];
    const time::Instant b = points[i];
    const RawInterval* best = nullptr;
    for (const RawInterval& interval : intervals) {
      // The strict comparison leaves ties to the interval listed first.
      if (interval.from <= a && b <= interval.to && (best == nullptr || rank(interval) < rank(*best))) {
        best = &interval;
      }
    }
    // A piece no interval covers counts as not running.
    Gap piece = best != nullptr ? Gap{best->cause, best->reason, a, b} : Gap{GapCause::NotRunning, "", a, b};
    // Down 10:00, until 11:00, off 10:10–10:40 and sleep 10:30–10:50 give not running to 10:10,
    // off to 10:40 (its 10:30 piece beats sleep and merges), sleep to 10:50, not running to 11:00.
    if (!gaps.empty() && gaps.back().cause == piece.cause && gaps.back().reason == piece.reason) {
      gaps.back().to = b;
    } else {
      gaps.push_back(std::move(piece));
    }
  }
  return gaps;
}

StartGaps find_start_gaps(const records::Saved& saved, std::string_view boot, Clock& trusted,
                          const StartSettings& settings, const EventLogReader& read_log) {
  platform::Clock& system = trusted.system;
  const time::Instant system_start = system_now(system);
  const time::Instant now = clock_now(trusted);
  // The offset from the computer's clock to the trusted one, nullopt when it does not fit in
  // nanoseconds.
  const std::optional<std::chrono::nanoseconds> trusted_ahead = time::checked_difference(now, system_start);
  const milliseconds tick = system.tick_count();

  // Without an alive mark, a computer up under 300 s was off the whole time before now; otherwise
  // nothing is known and no gap is reported.
  if (!saved.alive) {
    if (tick < kFreshBootTicks)
      return {one_gap(GapCause::Explained, reasons::kOff, time::kEarliestInstant, now), now};
    return {{}, now};
  }
  const records::Alive& alive = *saved.alive;
  const bool same_boot = alive.boot == boot;
  const milliseconds ticks = elapsed_ticks(alive, same_boot, tick);
  // One unexplained gap over the ticks counted before now.
  const auto implausible = [&] {
    return StartGaps{one_gap(GapCause::Unexplained, reasons::kImplausibleTime, shifted(now, -ticks), now),
                     now};
  };
  // A trusted clock centuries from the computer's (a damaged clock.json): nothing the computer's clock dated
  // can be placed in it.
  if (!trusted_ahead) return implausible();
  const std::chrono::nanoseconds offset = *trusted_ahead;
  // Only a mark from this boot with a tick count can compare wall time and ticks; 120 s or more
  // either way is refused.
  if (same_boot && alive.mono) {
    const auto difference = wall_beyond_ticks(system_start, alive.at, ticks);
    if (!difference || std::abs(*difference) >= kImplausibleSeconds) return implausible();
  }
  // A clock that now reads before the alive mark was set back while the service was down: nothing in the log
  // can be placed against it.
  if (system_start < alive.at) return implausible();

  const time::Instant since = alive.at;
  std::optional<EventQueryResult> result = read_log(since);
  // Up to eventlog_retries more reads, sleeping between them; a result still incomplete after the
  // last one is used as it is.
  for (std::uint32_t retry = 0; retry < settings.eventlog_retries && !event_log_complete(result, same_boot);
       ++retry) {
    system.sleep_for(settings.eventlog_retry);
    result = read_log(since);
  }

  // until never falls before the mark.
  const time::Instant until = std::max(system_now(system), since);
  std::vector<Gap> gaps;
  // No result, no oldest record, or an oldest record after the mark means the log does not reach
  // back, and the whole span is log-cleared.
  if (!result || !result->oldest || *result->oldest > since) {
    if (since < until) gaps = one_gap(GapCause::Unexplained, reasons::kLogCleared, since, until);
  } else {
    const EventReading reading = read_event_records(result->events, since, until);
    // A saved stop, held in trusted time, is shifted back by the offset into the computer's time;
    // else a termination of this service, else the first stop, else the mark.
    const time::Instant down = saved.stopped ? shifted(*saved.stopped, -offset)
                                             : reading.killed_at.value_or(reading.first_down.value_or(since));
    gaps = cut_into_gaps(reading.intervals, down, since, until);
  }
  // Event times are the computer's; the offset moves every gap into trusted time.
  for (Gap& gap : gaps) {
    gap.from = shifted(gap.from, offset);
    gap.to = shifted(gap.to, offset);
  }
  return {std::move(gaps), shifted(until, offset)};
}

std::shared_ptr<Ledger> reconcile_at_start(platform::Clock& clock, platform::Registry& registry,
                                           const StartSettings& settings, const EventLogReader& read_log) {
  AccountsState accounts = load_device_tokens(clock, registry);
  PlanCache plans = load_plans();
  LedgerState state;
  state.saved = load_lessons_file();
  std::string boot = read_boot_id(registry);
  std::unique_ptr<Clock> trusted = load_clock_reference(boot, clock);
  const StartGaps found = find_start_gaps(state.saved, boot, *trusted, settings, read_log);

  const std::optional<std::string> console_sid = console_user_sid();
  const std::uint32_t console_session = platform::active_console_session_id();
  // Locked only when a console session exists and the lock query gives an answer that says locked.
  const bool locked = console_session != platform::kNoConsoleSession &&
                      platform::session_locked(console_session).value_or(false);
  restore_runtime_state(state, locked, !console_sid.has_value());
  const std::optional<std::string> account = console_account(accounts, console_sid);
  // Without a bound console account, no lessons are looked up and the gaps go to no account.
  const std::vector<LessonOccurrence> occurrences =
      account ? lessons_since_scheduled(plans, *account, state.saved.scheduled, found.now)
              : std::vector<LessonOccurrence>{};
  // Lesson summaries before and after reconciliation let detect_lesson_start see whether a lesson
  // began.
  const auto before = current_lesson_summary(state);
  const LedgerEntries entries = apply_reconciliation(state, found.gaps, found.now, account, occurrences);
  const auto start = detect_lesson_start(before, current_lesson_summary(state), occurrences);

  auto ledger = std::make_shared<Ledger>(std::move(boot), std::move(accounts), std::move(trusted),
                                         std::move(state), std::move(plans));
  ledger->pending_start = start;
  // The mutex is taken before the locked save and append.
  std::lock_guard lock(ledger->mutex);
  save_lessons_locked(*ledger);
  if (!entries.empty()) append_entries_locked(*ledger, entries);
  return ledger;
}

}  // namespace vantoro::service
