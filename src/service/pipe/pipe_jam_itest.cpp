// Jamming the pipe as a local attacker would, against the real service: slow clients in processes of their
// own that each send a byte now and then, so that no single read ever waits long, or that never read the
// large replies they ask for. Beside them, what the defences must leave alone: the watch of a hung
// application, and the application's own slow requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "service/core/test_settings.h"
#include "service/lessons/accounts.h"
#include "service/runtime/settings.h"
#include "service/runtime/ticks.h"
#include "service/session/session_state.h"
#include "testing/end_child.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/programs.h"
#include "testing/seeded_standin.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;

constexpr auto kTrickleEvery = 100ms;
constexpr std::string_view kServiceExe = R"(C:\Program Files\Vantoro\vantoro-service.exe)";
constexpr std::string_view kAppExe = R"(C:\Program Files\Vantoro\vantoro.exe)";
constexpr std::string_view kServiceLog = R"(C:\ProgramData\Vantoro\service.log)";

// A process running PROGRAM (the probe under some name) that notes how it fares in the host file NOTE: one
// that holds connections to the service's pipe, or one that paces requests. Ended at the end.
class Peer {
 public:
  // Trickles on CONNECTIONS connections; with REOPEN it opens a new one for each the service closes.
  static std::unique_ptr<Peer> trickling(const std::string& program, std::size_t connections, bool reopen,
                                         std::string note) {
    return std::make_unique<Peer>(
        program,
        std::vector<std::string>{"trickle", std::string(kServicePipeName), std::to_string(connections),
                                 std::to_string(kTrickleEvery.count()), note, reopen ? "reopen" : "keep"},
        note);
  }
  // Sends LINE on CONNECTIONS connections and never reads a reply, opening a new one for each the service
  // closes.
  static std::unique_ptr<Peer> not_reading(const std::string& program, const std::string& line,
                                           std::size_t connections, std::string note) {
    return std::make_unique<Peer>(
        program,
        std::vector<std::string>{"flood", std::string(kServicePipeName), line, std::to_string(connections),
                                 std::to_string(kTrickleEvery.count()), note},
        note);
  }
  // Sends LINE every EVERY, each on a connection of its own, without end, as the application sends its
  // heartbeats; a reply that takes longer than LIMIT counts as none.
  static std::unique_ptr<Peer> pacing(const std::string& program, const std::string& line,
                                      std::chrono::milliseconds every, std::chrono::milliseconds limit,
                                      std::string note) {
    return std::make_unique<Peer>(
        program,
        std::vector<std::string>{"keep-pacing", std::string(kServicePipeName), line,
                                 std::to_string(every.count()), std::to_string(limit.count()), note},
        note);
  }

  Peer(const std::string& program, std::vector<std::string> args, std::string note) : note_(std::move(note)) {
    args.insert(args.begin(), program);
    if (auto pid = platform::start_program(program, args)) pid_ = *pid;
  }
  ~Peer() { vantoro::testing::end_child(static_cast<pid_t>(pid_)); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool started() const { return pid_ != 0; }
  bool running() const {
    auto process = platform::Process::open(pid_);
    return process && process->running();
  }
  // A holder's connections, as its last round saw them: those it holds, and those it has opened in all.
  std::size_t held() const { return counts().first; }
  std::size_t opened() const { return counts().second; }
  // A pacer's exchanges so far: each one's time in nanoseconds, -1 for one that got no reply in time.
  std::vector<long long> exchanges() const {
    std::istringstream lines(vantoro::testing::host_file_text(note_));
    std::vector<long long> times;
    for (long long ns = 0; lines >> ns;) times.push_back(ns);
    return times;
  }

 private:
  std::pair<std::size_t, std::size_t> counts() const {
    std::istringstream fields(vantoro::testing::host_file_text(note_));
    std::size_t held = 0, opened = 0;
    fields >> held >> opened;
    return {held, opened};
  }

  std::string note_;
  platform::ProcessId pid_ = 0;
};

std::string test_settings(std::string_view members) { return "{" + std::string(members) + "}"; }

// The service program beside the probe in the desktop application's place, started with the test settings
// MEMBERS; the caller checks that it is ready.
std::unique_ptr<vantoro::testing::StandaloneService> service_with_app_place(std::string_view members) {
  const std::string service_exe = vantoro::testing::install_program(VANTORO_SERVICE_EXE, kServiceExe);
  (void)vantoro::testing::install_program(VANTORO_PROBE, kAppExe);
  return std::make_unique<vantoro::testing::StandaloneService>(
      platform::host_path(service_exe).value_or(service_exe), kServicePipeName, 20s,
      std::map<std::string, std::string>{{std::string(kTestSettingsVariable), test_settings(members)}});
}

// A session, started by the program in the desktop application's place: the watch runs only during one.
void start_session_as_app() {
  const std::string app(kAppExe);
  auto started = platform::run_program(
      app,
      {app, "request", std::string(kServicePipeName),
       R"({"StartBlocklistMode":{"blocked_apps":["game.exe"],"timer_seconds":1500,"lock_type":"timer"}})"});
  ASSERT_TRUE(started);
  ASSERT_EQ(started->output, "{\"Success\":\"Blocklist aktiviert\"}\n") << started->errors;
}

TEST(PipeJam, SlowPeersGetTheirShareOnlyAndAreCutOffAtTheRequestLimit) {
  // Long enough for the app's and the bridge's requests, which start programs, on a busy machine.
  constexpr auto kRequestLimit = 20000ms;
  // A pipe of few slots, so that a few processes fill it: each holds as many as one process may.
  constexpr std::size_t kSlots = 24;
  constexpr std::size_t kOtherSlots = 16;
  const std::size_t per_process = PipeSettings{}.arriving_per_process;

  vantoro::testing::TempRoot root;
  const std::string bridge =
      vantoro::testing::install_program(VANTORO_PROBE, R"(C:\Program Files\Vantoro\vantoro-bridge.exe)");
  const std::string chrome =
      vantoro::testing::install_program(VANTORO_PROBE, R"(C:\Program Files\Google\Chrome\chrome.exe)");
  const std::string slow = vantoro::testing::install_program(VANTORO_PROBE, R"(C:\Users\Public\slow.exe)");
  vantoro::testing::StandaloneService service(
      vantoro::testing::StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND},
      kServicePipeName, 20s,
      {{std::string(kTestSettingsVariable),
        test_settings(R"("pipe_request_limit_ms":)" + std::to_string(kRequestLimit.count()) +
                      R"(,"pipe_max_instances":)" + std::to_string(kSlots) + R"(,"pipe_other_peer_slots":)" +
                      std::to_string(kOtherSlots))}});
  ASSERT_TRUE(service.ready());

  // As many as the pipe has slots: those beyond the share of other peers are closed at once.
  const auto jam_start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<Peer>> slow_peers;
  for (std::size_t i = 0; i < kSlots / per_process; ++i) {
    slow_peers.push_back(
        Peer::trickling(slow, per_process, /*reopen=*/false, root.path() + "/slow-" + std::to_string(i)));
    ASSERT_TRUE(slow_peers.back()->started());
  }
  const auto held = [&] {
    std::size_t sum = 0;
    for (const auto& peer : slow_peers) sum += peer->held();
    return sum;
  };
  const auto all_opened = [&] {
    for (const auto& peer : slow_peers) {
      if (peer->opened() != per_process) return false;
    }
    return true;
  };
  EXPECT_TRUE(vantoro::testing::eventually([&] { return all_opened() && held() == kOtherSlots; }));

  // A further other peer is closed at once, without a reply (so early, at times, that its request finds it
  // closed).
  auto another = platform::connect_pipe(kServicePipeName);
  ASSERT_TRUE(another);
  if (another->write_all("\"Ping\"\n")) {
    char byte;
    EXPECT_EQ(another->read_some({&byte, 1}, 10s).value_or(1), 0u);
  }
  // The desktop application and the bridge are answered while the slow peers hold their share.
  EXPECT_EQ(service.ask_as_app("\"Ping\""), "\"Pong\"\n");
  auto bridged = platform::run_program(
      chrome, {chrome, "spawn", bridge, "request", std::string(kServicePipeName), "\"GetWebRules\""});
  ASSERT_TRUE(bridged);
  EXPECT_EQ(bridged->output.rfind("{\"WebRules\":", 0), 0u) << bridged->output << bridged->errors;
  // All of that happened while the slow peers were still held.
  ASSERT_LT(std::chrono::steady_clock::now() - jam_start, kRequestLimit);
  EXPECT_EQ(held(), kOtherSlots);

  // Trickling does not keep a request open: each is cut off at the limit from its accept.
  EXPECT_TRUE(vantoro::testing::eventually([&] { return held() == 0; }));
  EXPECT_GE(std::chrono::steady_clock::now() - jam_start, kRequestLimit);
  EXPECT_EQ(service.ask("\"Ping\"\n"), "\"Pong\"\n");
}

// The attacks by a copy of the desktop application (its image, from its place) on 300 connections, opening a
// new one for each the service closes, while the real application (a second process of the same image) sends
// its heartbeats. The periods are scaled down together: the request limit (30 s), the watch's silence (60 s)
// and the span of the attack (90 s).
constexpr auto kScaledRequestLimit = 2000ms;
constexpr auto kWatchSilence = 4s;
constexpr auto kAttackFor = kWatchSilence * 3 / 2;
constexpr auto kHeartbeatEvery = 250ms;
constexpr std::size_t kAttackerConnections = 300;

std::string scaled_watch_settings() {
  return R"("pipe_request_limit_ms":)" + std::to_string(kScaledRequestLimit.count()) +
         R"(,"timer_cycle_ms":50,"ui_unresponsive_after_s":)" + std::to_string(kWatchSilence.count());
}

// The connections PID holds now: its descriptors that are sockets (its listener among them). One accepted
// is one held, whoever made it; one still waiting to be accepted is none of the service's yet.
std::size_t sockets_of(platform::ProcessId pid) {
  std::size_t sockets = 0;
  std::error_code listing;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", listing)) {
    std::error_code reading;
    if (std::filesystem::read_symlink(entry.path(), reading).string().starts_with("socket:")) ++sockets;
  }
  return sockets;
}

// The most sockets PID held at any of the looks, every few milliseconds, between its start and its end.
class MostSockets {
 public:
  explicit MostSockets(platform::ProcessId pid)
      : looking_(std::async(std::launch::async, [this, pid] {
          std::size_t most = 0;
          while (!done_) {
            most = std::max(most, sockets_of(pid));
            std::this_thread::sleep_for(kLookEvery);
          }
          return most;
        })) {}
  ~MostSockets() { (void)end(); }
  MostSockets(const MostSockets&) = delete;
  MostSockets& operator=(const MostSockets&) = delete;

  std::size_t end() {
    done_ = true;
    if (looking_.valid()) most_ = looking_.get();
    return most_;
  }

 private:
  static constexpr auto kLookEvery = 5ms;
  std::atomic<bool> done_{false};
  std::size_t most_ = 0;
  std::future<std::size_t> looking_;
};

// The application's heartbeats, from a process of its own that keeps them going as the application does: from
// before ATTACK starts a copy of it until that copy has held its connections for the attack's span, every one
// is answered, and within the watch's silence (a later answer leaves the application as silent as none), and
// the watch ends no copy of the application. How fast they are answered is the machine's as much as the
// service's: the test prints it and asserts no speed. What the service holds is the machine's neither: all
// the while, the copy gets no more connections accepted and kept than one process may hold, however many it
// opens.
void expect_heartbeats_answered_during(const vantoro::testing::StandaloneService& service,
                                       const std::function<std::unique_ptr<Peer>()>& attack,
                                       const std::string& note_folder) {
  // Beside the copy's: the one heartbeat under way, and one connection between its accept and its refusal.
  constexpr std::size_t kBesideTheCopy = 2;
  ASSERT_TRUE(service.pid());
  auto beats = Peer::pacing(std::string(kAppExe), "\"Heartbeat\"", kHeartbeatEvery, kWatchSilence,
                            note_folder + "/beats");
  ASSERT_TRUE(beats->started());
  const auto beaten = [&] { return beats->exchanges().size(); };
  ASSERT_TRUE(vantoro::testing::eventually([&] { return beaten() > 0 || !beats->running(); }));

  // Without the copy: its listener, and whatever else the service keeps open.
  std::size_t before_attack = 0;
  for (int look = 0; look < 10; ++look) {
    before_attack = std::max(before_attack, sockets_of(*service.pid()));
    std::this_thread::sleep_for(10ms);
  }
  MostSockets sockets_during_attack(*service.pid());
  auto attacker = attack();
  ASSERT_TRUE(attacker->started());
  EXPECT_TRUE(vantoro::testing::eventually(
      [&] { return attacker->opened() >= kAttackerConnections || !beats->running(); }));
  const std::size_t during_attack = kAttackFor / kHeartbeatEvery;
  const std::size_t until_attack = beaten();
  EXPECT_TRUE(vantoro::testing::eventually(
      [&] { return beaten() >= until_attack + during_attack || !beats->running(); }));

  const std::size_t most_sockets = sockets_during_attack.end();
  const bool app_running = beats->running();
  const bool attacker_running = attacker->running();
  std::vector<long long> times = beats->exchanges();
  const auto answered = static_cast<std::size_t>(
      std::count_if(times.begin(), times.end(), [](long long ns) { return ns >= 0; }));
  std::ostringstream each_ms;
  for (const long long ns : times) each_ms << (ns < 0 ? -1 : ns / 1'000'000) << " ";
  std::sort(times.begin(), times.end());
  const bool watch_ended =
      vantoro::testing::read_or_empty(kServiceLog).find("UI meldet sich nicht mehr") != std::string::npos;
  std::cout << "app heartbeats answered: " << answered << " of " << times.size() << " ("
            << times.size() - until_attack << " after the attacker opened " << kAttackerConnections
            << " connections), median " << (times.empty() ? 0 : times[times.size() / 2] / 1'000'000)
            << " ms, slowest " << (times.empty() ? 0 : times.back() / 1'000'000)
            << " ms; attacker connections opened: " << attacker->opened() << "; app running " << app_running
            << ", attacker running " << attacker_running << ", watch ended a copy " << watch_ended
            << "; service sockets " << before_attack << " before the attack, at most " << most_sockets
            << " during it\n";

  EXPECT_LE(most_sockets, before_attack + PipeSettings{}.connections_per_process + kBesideTheCopy);

  EXPECT_TRUE(app_running);
  EXPECT_GE(times.size(), until_attack + during_attack);
  EXPECT_EQ(answered, times.size()) << "each heartbeat's time in ms, -1 for none: " << each_ms.str();
  EXPECT_TRUE(attacker_running);
  EXPECT_FALSE(watch_ended);
}

TEST(PipeJam, ACopyOfTheAppTricklingOnManyConnectionsNeitherStarvesTheAppNorGetsItEnded) {
  vantoro::testing::TempRoot root;
  auto service = service_with_app_place(scaled_watch_settings());
  ASSERT_TRUE(service->ready());
  ASSERT_NO_FATAL_FAILURE(start_session_as_app());

  expect_heartbeats_answered_during(
      *service,
      [&] {
        return Peer::trickling(std::string(kAppExe), kAttackerConnections, /*reopen=*/true,
                               root.path() + "/attacker");
      },
      root.path());
}

// Here the copy sends whole requests whose replies it never reads: the enforcement state of a session with
// thousands of blocked programs, a reply larger than a local socket's send buffer (208 KiB), whose write thus
// waits for the request limit. A small table, so that the copy could fill it all.
TEST(PipeJam, ACopyOfTheAppNotReadingLargeRepliesNeitherStarvesTheAppNorGetsItEnded) {
  constexpr std::size_t kBlockedApps = 9000;
  constexpr std::size_t kSlots = 24;
  constexpr std::size_t kReplyAtLeast = 400 * 1024;

  vantoro::testing::TempRoot root;
  records::PersistedSession session;
  session.mode = "blocklist";
  session.web_mode = "blocklist";
  session.lock_type = "timer";
  session.ends_at_unix = now_unix() + 1500;
  for (std::size_t i = 0; i < kBlockedApps; ++i) {
    session.app_list.push_back("spiel-" + std::to_string(i) + "-mit-einem-ziemlich-langen-namen.exe");
  }
  ASSERT_TRUE(save_session(session));
  auto service =
      service_with_app_place(scaled_watch_settings() + R"(,"pipe_max_instances":)" + std::to_string(kSlots));
  ASSERT_TRUE(service->ready());
  const std::string app(kAppExe);
  const std::string pipe(kServicePipeName);
  auto state = platform::run_program(app, {app, "request", pipe, "\"GetEnforcementState\""});
  ASSERT_TRUE(state);
  ASSERT_NE(state->output.find(R"("active":true)"), std::string::npos) << state->output.substr(0, 200);
  ASSERT_GE(state->output.size(), kReplyAtLeast);

  expect_heartbeats_answered_during(
      *service,
      [&] {
        return Peer::not_reading(app, "\"GetEnforcementState\"", kAttackerConnections,
                                 root.path() + "/attacker");
      },
      root.path());
}

// A copy in the application's place that starts a session and keeps asking for the service's health, as the
// page does, but sends no heartbeat: its connections are no sign that the application's enforcer still runs,
// so it is ended as hung once its heartbeat is as old as the watch allows. The page asks every 7 s against a
// silence of 60 s; both are scaled down here.
TEST(PipeJam, ACopyThatKeepsAskingForHealthButSendsNoHeartbeatIsEndedAsHung) {
  constexpr auto kWatchSilence = 3s;
  constexpr auto kAskEvery = 150ms;
  constexpr int kAsks = 3 * kWatchSilence / kAskEvery;

  vantoro::testing::TempRoot root;
  auto service = service_with_app_place(R"("timer_cycle_ms":50,"ui_unresponsive_after_s":)" +
                                        std::to_string(kWatchSilence.count()));
  ASSERT_TRUE(service->ready());
  ASSERT_NO_FATAL_FAILURE(start_session_as_app());
  const std::string app(kAppExe);
  auto asking = platform::start_program(
      app, {app, "pace", std::string(kServicePipeName), "\"GetHealth\"", std::to_string(kAsks),
            std::to_string(kAskEvery.count()), std::to_string(std::chrono::milliseconds(5s).count())});
  ASSERT_TRUE(asking);

  // Left alone it would end by itself after three times the silence.
  auto asking_end = platform::wait_for_child(*asking);
  ASSERT_TRUE(asking_end);
  EXPECT_EQ(*asking_end, 128 + 9);  // ended by the service
  EXPECT_NE(vantoro::testing::read_or_empty(kServiceLog).find("UI meldet sich nicht mehr. Beende sie."),
            std::string::npos);
}

// The desktop application runs each command on its own thread: with as many slow requests under way as one
// process may have connections but one (backend calls held by the stand-in here), more than it may have still
// being read, its next request is answered all the same, and the slow ones when their answers come.
class AppRequestsUnderWay : public vantoro::testing::SeededStandInTest {
 protected:
  vantoro::testing::TempRoot root;
};

TEST_F(AppRequestsUnderWay, AreNoReasonToCloseTheAppsNextRequest) {
  const std::size_t under_way = PipeSettings{}.connections_per_process - 1;
  const std::string lena = id_of("lena");
  ASSERT_TRUE(platform::create_directories(kStateDir));
  ASSERT_TRUE(
      platform::write_file(kDeviceTokensFile, R"({")" + lena + R"(":")" + std::string(64, 'a') + R"("})"));
  ASSERT_TRUE(
      stand_in
          ->script(
              R"({"match":{"function":"get_device_session"},"reply":{"hold":"slow","json":{"ok":false}},)"
              R"("times":"always"})")
          .ok());
  auto settings = backend_test_settings();
  auto service = service_with_app_place(std::string_view(settings).substr(1, settings.size() - 2));
  ASSERT_TRUE(service->ready());

  const std::string app(kAppExe);
  const std::string note = root.path() + "/last-reply";
  auto overlapped = std::async(std::launch::async, [&] {
    return platform::run_program(
        app, {app, "overlap", std::string(kServicePipeName), std::to_string(under_way),
              R"({"LessonJoin":{"student":")" + lena + R"(","session_id":"sitzung-1","auto":false}})",
              "\"Ping\"", note});
  });
  // The Ping's reply is in before any of the held requests is answered.
  EXPECT_TRUE(vantoro::testing::eventually([&] { return !vantoro::testing::host_file_text(note).empty(); }));
  EXPECT_EQ(vantoro::testing::host_file_text(note), "\"Pong\"\n");
  std::uint64_t released = 0;
  EXPECT_TRUE(vantoro::testing::eventually([&] {
    released += stand_in->release("slow").value_or(0);
    return released == under_way;
  }));
  auto run = overlapped.get();
  ASSERT_TRUE(run);
  std::istringstream replies(run->output);
  std::string line;
  std::getline(replies, line);
  EXPECT_EQ(line, "\"Pong\"");
  for (std::size_t i = 0; i < under_way; ++i) {
    ASSERT_TRUE(std::getline(replies, line)) << run->output << run->errors;
    EXPECT_EQ(line.rfind("{\"Error\":", 0), 0u) << line;
  }
}

}  // namespace
}  // namespace vantoro::service
