// Jamming the pipe as a local attacker would, against the real service: many slow clients that each send a
// byte now and then, so that no single read ever waits long.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/pipe.h"
#include "platform/process.h"
#include "service/core/test_settings.h"
#include "service/runtime/settings.h"
#include "testing/eventually.h"
#include "testing/programs.h"
#include "testing/standalone_service.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;

// Long enough for the app's and the bridge's requests, which start programs, on a busy machine.
constexpr auto kRequestLimit = 20000ms;
constexpr auto kTrickleEvery = 100ms;

// Slow clients: each sends one blank every kTrickleEvery and never ends its line.
class SlowPeers {
 public:
  explicit SlowPeers(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      auto connection = platform::connect_pipe(kServicePipeName);
      if (connection) peers_.push_back({std::move(*connection), false});
    }
    trickler_ = std::thread([this] {
      while (!stop_) {
        {
          std::lock_guard lock(mutex_);
          for (Peer& peer : peers_) {
            if (!peer.closed && !peer.connection.write_all(" ")) peer.closed = true;
          }
        }
        std::this_thread::sleep_for(kTrickleEvery);
      }
    });
  }
  ~SlowPeers() {
    stop_ = true;
    trickler_.join();
  }

  std::size_t connected() const { return peers_.size(); }
  // How many the service has closed by now.
  std::size_t closed() {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (Peer& peer : peers_) {
      char byte;
      // The service never writes to them: a readable end is a closed one.
      if (!peer.closed) peer.closed = peer.connection.read_some({&byte, 1}, 0ms).value_or(1) == 0;
      count += peer.closed ? 1 : 0;
    }
    return count;
  }

 private:
  struct Peer {
    platform::PipeConnection connection;
    bool closed;
  };
  std::mutex mutex_;
  std::vector<Peer> peers_;
  std::atomic<bool> stop_ = false;
  std::thread trickler_;
};

TEST(PipeJam, SlowPeersGetTheirShareOnlyAndAreCutOffAtTheRequestLimit) {
  vantoro::testing::TempRoot root;
  const std::string bridge =
      vantoro::testing::install_program(VANTORO_PROBE, R"(C:\Program Files\Vantoro\vantoro-bridge.exe)");
  const std::string chrome =
      vantoro::testing::install_program(VANTORO_PROBE, R"(C:\Program Files\Google\Chrome\chrome.exe)");
  const std::string limit = std::to_string(kRequestLimit.count());
  vantoro::testing::StandaloneService service(
      vantoro::testing::StandaloneService::WithAppStandIn{VANTORO_SERVICE_EXE, VANTORO_SEND},
      kServicePipeName, 20s,
      {{std::string(kTestSettingsVariable), R"({"pipe_request_limit_ms":)" + limit + "}"}});
  ASSERT_TRUE(service.ready());

  // As many as the pipe has instances: those beyond the share of other peers are closed at once.
  const PipeSettings pipe;
  const auto jam_start = std::chrono::steady_clock::now();
  SlowPeers peers(pipe.max_instances);
  ASSERT_EQ(peers.connected(), pipe.max_instances);
  const std::size_t beyond_share = pipe.max_instances - pipe.other_peer_slots;
  EXPECT_TRUE(vantoro::testing::eventually([&] { return peers.closed() >= beyond_share; }));
  EXPECT_EQ(peers.closed(), beyond_share);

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
  EXPECT_EQ(peers.closed(), beyond_share);

  // Trickling does not keep a request open: each is cut off at the limit from its accept.
  EXPECT_TRUE(vantoro::testing::eventually([&] { return peers.closed() == pipe.max_instances; }));
  EXPECT_GE(std::chrono::steady_clock::now() - jam_start, kRequestLimit);
  EXPECT_EQ(service.ask("\"Ping\"\n"), "\"Pong\"\n");
}

}  // namespace
}  // namespace vantoro::service
