#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/records/shared_names.h"

// Every period, limit, name and path of the service's spine, in one place. Tests shorten the
// periods; the defaults are the production values.
namespace vantoro::service {

using std::chrono::milliseconds;

inline constexpr std::string_view kServiceName = "VantoroService";
using records::kServicePipeName;
inline constexpr std::string_view kPipeSecurity = "D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;AU)";
using records::kProgramDataDir;
inline constexpr std::string_view kStateDir = R"(C:\ProgramData\Vantoro\state)";
inline constexpr std::string_view kServiceLogName = "service.log";
inline constexpr std::string_view kSessionWasActiveFlag = R"(C:\ProgramData\Vantoro\session_was_active.flag)";
inline constexpr std::string_view kCleanStopFlag = R"(C:\ProgramData\Vantoro\state\clean_stop.flag)";
inline constexpr std::string_view kTelemetryFile = R"(C:\ProgramData\Vantoro\state\telemetry.json)";
// What is kept beside a file's place when the place held what the service cannot use (a damaged file, a link)
// gets the file's name followed by this.
inline constexpr std::string_view kCorruptSuffix = ".corrupt";

inline constexpr std::string_view kAppExe = "vantoro.exe";
inline constexpr std::string_view kBridgeExe = "vantoro-bridge.exe";
inline constexpr std::string_view kCmdExe = "cmd.exe";
inline constexpr std::string_view kBrowserExes[] = {"brave.exe", "firefox.exe", "chrome.exe", "msedge.exe"};

// Crash reports: no project address is built into this build, so the client keeps its settings and
// breadcrumbs and sends nothing.
inline constexpr std::string_view kCrashReportDsn = "";
// The program's version, from the VERSION file; the update compares it with the feed's.
inline constexpr std::string_view kCurrentVersion = VANTORO_VERSION;
inline constexpr std::string_view kCrashReportRelease = "vantoro-service@" VANTORO_VERSION;
inline constexpr std::string_view kCrashReportEnvironment = "production";
inline constexpr double kCrashReportSampleRate = 1.0;
inline constexpr std::size_t kCrashReportBreadcrumbs = 100;

// The service log.
inline constexpr std::uint64_t kLogRotateBytes = 5'242'880;
inline constexpr std::uint64_t kLogSizeCheckEvery = 1000;

// A clean stop counts for the next start when it is at most this old.
inline constexpr std::uint64_t kCleanStopMaxAgeSeconds = 120;
// The event journal of the telemetry state keeps this many entries.
inline constexpr std::size_t kEventJournalSize = 20;

// The session state's files.
inline constexpr std::string_view kSessionFile = R"(C:\ProgramData\Vantoro\state\session.json)";
inline constexpr std::string_view kSessionFileTmp = R"(C:\ProgramData\Vantoro\state\session.json.tmp)";
inline constexpr std::string_view kExtSeenFile = R"(C:\ProgramData\Vantoro\state\ext_seen.json)";
inline constexpr std::string_view kExtSeenFileTmp = R"(C:\ProgramData\Vantoro\state\ext_seen.json.tmp)";
// What session_was_active.flag holds while a session runs.
inline constexpr std::string_view kSessionFlagText = "active";

// No session that the pipe starts gets more time than this on its timer.
inline constexpr std::uint32_t kMaxSessionSeconds = 14'400;
// A frozen session of the student's own can be ended by the student only this soon after its start.
inline constexpr std::chrono::seconds kFrozenEndGrace{30};
// A browser's extension counts as present while its last rules request is younger than this.
inline constexpr std::chrono::seconds kExtensionFresh{90};

struct PipeSettings {
  std::string_view name = kServicePipeName;
  int first_instance_attempts = 30;
  milliseconds attempt_pause{2000};
  milliseconds connect_failure_pause{100};
  // A request line longer than this, or not complete within the request limit from its accept
  // (however it trickles in), is dropped like an unreadable request: no local process can hold
  // memory or connections. A reply not taken within the limit is given up too.
  std::size_t max_request_bytes = std::size_t{1} << 20;
  milliseconds request_limit{30000};
  // Connections served at once, as many as the pipe has instances; a further client waits.
  std::size_t max_instances = 255;
  // Of those, what peers that are neither the desktop application nor the bridge may hold; such a
  // peer's connection beyond it is closed at once, so the rest stays free for those two.
  std::size_t other_peer_slots = 192;
  // Connections one process may hold in all, whatever its image, however long their answers take: a further
  // connection of it is closed at once, so that no single process (a copy of the desktop application's image
  // among them) takes the slots of the others with requests whose replies it never reads. Room for the
  // handful of requests the desktop application has under way at once (each command on a thread of its own,
  // the heartbeat, the page's questions).
  std::size_t connections_per_process = 16;
  // Of those, the ones whose request line is still arriving: a further connection is closed at once, so that
  // no single process takes the share of the others by trickling. A request read counts here no more.
  std::size_t arriving_per_process = 4;
  // Workers that answer requests: this many stay; more are started while all are busy, and end
  // again after the idle time.
  std::size_t workers = 4;
  milliseconds worker_idle_end{10000};
};

// The timer thread's cycle and the desktop application's watch.
struct TimerSettings {
  milliseconds cycle{500};
  // The countdown takes one second every this many cycles; the desktop application and the
  // browsers are watched every this many cycles.
  std::uint64_t countdown_every = 2;
  std::uint64_t watch_every = 4;
  // A desktop application silent (and known) for this long counts as hung.
  std::chrono::seconds unresponsive_after{60};
  // A heartbeat at most this old counts as alive for the relaunch.
  std::chrono::seconds alive_heartbeat{12};
  // Between relaunch attempts: after the first, the second, and every later one.
  std::chrono::seconds first_backoff{5};
  std::chrono::seconds second_backoff{30};
  std::chrono::seconds later_backoff{60};
  // While nobody is signed in at the console.
  std::chrono::seconds no_user_backoff{10};
  std::uint32_t hung_exit_code = 1;
  milliseconds hung_exit_wait{5000};
  // During a participation the alive mark in lessons.json is never older than this (plus a cycle), so
  // that a killed service loses at most that much of a quiet lesson to "no record" at its next start.
  milliseconds alive_refresh{5000};
};

// Anything at this path ends the running session.
inline constexpr std::string_view kEmergencyStopMarker = R"(C:\vantoro-emergency-stop)";

// The start-up's wait for the System event log to hold the records of the current start.
struct StartSettings {
  milliseconds eventlog_retry{1000};
  std::uint32_t eventlog_retries = 20;
};

struct ServiceSettings {
  PipeSettings pipe;
  TimerSettings timer;
  StartSettings start;
  std::chrono::seconds frozen_end_grace = kFrozenEndGrace;
  milliseconds start_pending_wait_hint{30000};
  milliseconds final_upload_timeout{3000};
  // How long the entry waits for tasks still running when it shuts the runtime down.
  milliseconds runtime_shutdown_grace{1000};
};

}  // namespace vantoro::service
