// The enforcer's costs: one active turn, one sweep over 200 windows, from a blocked window coming to the
// front in the model to its minimise against the real service (p50, p99, max over 100 switches), and from a
// blocked program's real X11 window being mapped to its minimise (Xvfb with openbox, the real service; 50
// windows), with the loop resting between turns as the app does (1) and with the plain sleep of a cycle (0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "desktop/commands/recording_app.h"
#include "desktop/core/service_pipe.h"
#include "desktop/enforcer/enforcer_loop.h"
#include "platform/linux/window_model.h"
#include "platform/linux/x11/x11_window_system.h"
#include "shared/records/shared_names.h"
#include "testing/fake_clock.h"
#include "testing/programs.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"
#include "testing/x_display.h"
#include "testing/x_frames.h"

namespace vantoro::desktop::enforcer {
namespace {

using std::chrono::milliseconds;

// Given to ExpectedServer for the session's pipe opener, which the enforcer's client connects
// through.
constexpr std::string_view kServiceFolder = R"(C:\Program Files\Vantoro)";

// Drops every line, printed or error, so no console output rides along with the measured work.
class NullConsole final : public Console {
 public:
  void print(std::string_view) override {}
  void print_error(std::string_view) override {}
};

// Handles run 1 to COUNT, all owned by PID, with handle 1 in front; a COUNT of 0 leaves the
// foreground naming no window.
platform::WindowModel desktop_of(int count, platform::ProcessId pid) {
  platform::WindowModel model;
  for (int i = 1; i <= count; ++i) {
    model.windows.push_back({.handle = static_cast<platform::WindowHandle>(i),
                             .pid = pid,
                             .title = "Dokument " + std::to_string(i) + " - Editor"});
  }
  model.foreground = 1;
  return model;
}

// BM_ActiveTurn's exchange answers every request, heartbeats included, with this state.
records::response::EnforcementState blocking_notepad() {
  records::response::EnforcementState state;
  state.active = true;
  state.mode = "blocklist";
  state.app_list = {"notepad.exe"};
  state.web_blocking = true;
  return state;
}

// The reply never changes, so after the first turn's apply the snapshot stays equal and the timed
// turns do no further sweep.
void BM_ActiveTurn(benchmark::State& state) {
  testing::TempRoot root;
  (void)platform::write_window_model(desktop_of(200, platform::current_process_id()));
  testing::FakeClock clock;
  RecordingApp app;
  NullConsole console;
  BrowserGate gate(clock);
  std::atomic<bool> active{false};
  platform::ModelWindowSystem windows;
  const Reply reply{blocking_notepad()};
  Enforcer enforcer({.exchange = [&](const records::IpcCommand&) -> Result<Reply> { return reply; },
                     .desktop = {windows},
                     .app = app,
                     .clock = clock,
                     .console = console,
                     .gate = gate,
                     .profiles = [](std::string_view) { return ProfileList{}; },
                     .session_active = active});
  // The untimed first turn heartbeats, since the constructor makes one due at once, and takes the
  // one sweep the applied state calls for.
  clock.advance(milliseconds(500));
  enforcer.turn();  // the first sweep
  for (auto _ : state) {
    clock.advance(milliseconds(500));  // every fourth turn polls
    enforcer.turn();
  }
}
BENCHMARK(BM_ActiveTurn)->Unit(benchmark::kMicrosecond);

// One call per iteration: a full pass over the 200 modelled windows with a fixed snapshot, without
// heartbeat, poll or foreground work.
void BM_Sweep200Windows(benchmark::State& state) {
  testing::TempRoot root;
  (void)platform::write_window_model(desktop_of(200, platform::current_process_id()));
  testing::FakeClock clock;
  BrowserGate gate(clock);
  NullConsole console;
  platform::ModelWindowSystem windows;
  Desktop desktop{windows};
  const EnforcerSnapshot snapshot{
      .mode = "blocklist", .app_list = {"notepad.exe"}, .active = true, .web_blocking = true};
  for (auto _ : state) benchmark::DoNotOptimize(sweep_windows(desktop, snapshot, gate, console));
}
BENCHMARK(BM_Sweep200Windows)->Unit(benchmark::kMicrosecond);

// Sorts its own copy and reads index q·(n−1) rounded down: with 100 samples p50 is index 49 (from
// 49.5) and p99 index 98 (from 98.01). With no samples, no counters are set.
void report_latencies(benchmark::State& state, std::vector<double> latencies) {
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) { return latencies[static_cast<std::size_t>(q * (latencies.size() - 1))]; };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = latencies.back();
}

// True once PREDICATE holds, checked every millisecond; false after LIMIT.
template <typename Predicate>
bool within(milliseconds limit, Predicate predicate) {
  // The predicate is tried before the deadline, so one already true returns true even with a zero
  // limit; a change is seen only after a sleep of at least 1 ms.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// The real service with a block-list session for notepad.exe, and the enforcer's loop on a thread of its own
// over the window system that OPEN_WINDOWS makes there. The loop rests between turns as the app does, or, for
// comparison, sleeps a plain cycle.
class EnforcedSession {
 public:
  using WindowsMaker = std::function<std::unique_ptr<platform::WindowSystem>()>;

  // Steps run in order: service up, session started, loop started, then the wait for the enforcer
  // to see the session. Any failure skips the benchmark and leaves ready_ false, and an early
  // return leaves loop_ unstarted for the destructor.
  EnforcedSession(benchmark::State& state, WindowsMaker open_windows, ProcessNamer names, bool rest)
      : service_(testing::StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND},
                 records::kServicePipeName) {
    // The service takes a session only from vantoro.exe in its own folder: the request sender stands in for
    // it. The enforcer here is not that program, so the service refuses its heartbeats (answered all the
    // same); its polls are open to every client.
    if (!service_.ready()) {
      state.SkipWithError("the service did not start");
      return;
    }
    const std::string started = service_.ask_as_app(
        R"({"StartBlocklistMode":{"blocked_apps":["notepad.exe"],"timer_seconds":3600,"lock_type":"timer"}})");
    if (started.find("Blocklist aktiviert") == std::string::npos) {
      state.SkipWithError(("the session did not start: " + started).c_str());
      return;
    }
    // The window system is made on the loop thread and lives there; the thread uses members
    // through this, which stay alive because the destructor joins first.
    loop_ = std::thread([this, open_windows, names, rest] {
      const std::unique_ptr<platform::WindowSystem> windows = open_windows();
      Enforcer enforcer(
          {.exchange = [&](const records::IpcCommand& r) { return pipe_round_trip(client_, r); },
           .desktop = {*windows, names},
           .app = app_,
           .clock = platform::system_clock(),
           .console = console_,
           .gate = gate_,
           .profiles = [](std::string_view) { return ProfileList{}; },
           .session_active = active_});
      while (!stop_) {
        // Resting acts on a foreground change as soon as the wait sees it; the plain sleep leaves
        // the change for the next turn, up to 500 ms later.
        if (rest) {
          enforcer.rest();
        } else {
          std::this_thread::sleep_for(milliseconds(500));
        }
        enforcer.turn();
      }
    });
    // active_ is stored by the enforcer's apply after a poll, so true means the loop has seen the
    // active session.
    if (!within(milliseconds(10'000), [&] { return active_.load(); })) {
      state.SkipWithError("the enforcer never saw the session");
      return;
    }
    ready_ = true;
  }
  ~EnforcedSession() {
    // stop_ is read once per rest and turn, so the join waits out at most one of each.
    stop_ = true;
    if (loop_.joinable()) loop_.join();
  }
  EnforcedSession(const EnforcedSession&) = delete;
  EnforcedSession& operator=(const EnforcedSession&) = delete;

  bool ready() const { return ready_; }

 private:
  testing::StandaloneService service_;
  ServicePipeOpener opener_{ExpectedServer{std::string(kServiceFolder)}};
  const PipeClient client_{opener_, platform::system_clock()};
  RecordingApp app_;
  NullConsole console_;
  BrowserGate gate_{platform::system_clock()};
  std::atomic<bool> active_{false};
  std::atomic<bool> stop_{false};
  std::thread loop_;
  bool ready_ = false;
};

// One modelled window, iconic at the start, and a namer that calls every process notepad.exe, the
// program the session blocks.
void BM_ForegroundToMinimiseAgainstTheService(benchmark::State& state) {
  testing::TempRoot root;
  platform::WindowModel model;
  model.windows.push_back({.handle = 1, .pid = 4711, .title = "Unbenannt - Editor", .iconic = true});
  (void)platform::write_window_model(model);
  EnforcedSession session(
      state, [] { return std::make_unique<platform::ModelWindowSystem>(); },
      [](platform::ProcessId) { return std::optional<std::string>("notepad.exe"); }, true);
  if (!session.ready()) return;

  // A fixed seed repeats the waits on every run; each 0–499 ms wait lands the change at another
  // point of the enforcer's loop.
  std::mt19937 random(26);
  std::vector<double> latencies;
  for (auto _ : state) {
    std::this_thread::sleep_for(milliseconds(std::uniform_int_distribution<int>(0, 499)(random)));
    (void)platform::change_window_model([](platform::WindowModel& m) {
      m.windows[0].iconic = false;
      m.foreground = 1;
      return Status{};
    });
    const auto start = std::chrono::steady_clock::now();
    // A failed read counts as not yet minimised.
    const bool minimised = within(milliseconds(5'000), [] {
      auto now = platform::read_window_model();
      return now && now->windows[0].iconic;
    });
    if (!minimised) {
      state.SkipWithError("the window was not minimised within 5 s");
      break;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    latencies.push_back(ms);
    // Manual time reports just this latency, in seconds, without the random wait.
    state.SetIterationTime(ms / 1000);
  }
  report_latencies(state, latencies);
}
BENCHMARK(BM_ForegroundToMinimiseAgainstTheService)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

void BM_MappedToMinimisedOnX11(benchmark::State& state) {
  testing::TempRoot root;
  auto display = testing::XDisplay::start();
  if (!display) {
    state.SkipWithError(display.message().c_str());
    return;
  }
  auto frames = testing::FrameWatch::open(display->name());
  if (!frames) {
    state.SkipWithError("the display does not answer");
    return;
  }
  EnforcedSession session(
      state,
      [&]() -> std::unique_ptr<platform::WindowSystem> {
        auto x11 = platform::open_x11_window_system(display->name());
        // Without an X11 connection the enforcer gets the model window system instead, so the
        // session can still start.
        if (!x11) return std::make_unique<platform::ModelWindowSystem>();
        return std::move(*x11);
      },
      process_image_name, state.range(0) == 1);
  if (!session.ready()) return;

  // Installed at the path of notepad.exe, the program the session blocks.
  const std::string program = testing::install_program(VANTORO_X11_WINDOW, R"(C:\Windows\notepad.exe)");
  platform::LaunchOptions options;
  options.environment["DISPLAY"] = display->name();
  std::mt19937 random(48);
  std::vector<double> latencies;
  for (auto _ : state) {
    std::this_thread::sleep_for(milliseconds(std::uniform_int_distribution<int>(0, 499)(random)));
    auto pid = platform::start_program(program, {program, "Unbenannt - Editor"}, options);
    if (!pid) {
      state.SkipWithError(pid.message().c_str());
      break;
    }
    // Both times are FrameWatch's stamps for the same frame, so start-up and the random wait stay
    // out of the latency; without a mapping, no unmapping is awaited.
    const auto mapped = frames->next_mapped(milliseconds(5'000));
    const auto iconified = mapped ? frames->next_unmapped(mapped->frame, milliseconds(5'000)) : std::nullopt;
    // Ended and reaped before the check, so a failing iteration leaves no child running.
    if (auto process = platform::Process::open(*pid)) (void)process->terminate(1);
    (void)platform::wait_for_child(*pid);
    if (!iconified) {
      state.SkipWithError("the window was not mapped and minimised within 5 s");
      break;
    }
    const double ms = std::chrono::duration<double, std::milli>(iconified->at - mapped->at).count();
    latencies.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  report_latencies(state, latencies);
}
BENCHMARK(BM_MappedToMinimisedOnX11)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantoro::desktop::enforcer
