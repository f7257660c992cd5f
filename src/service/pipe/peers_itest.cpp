#include <gtest/gtest.h>

#include <future>

#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "service/pipe/connection.h"
#include "service/pipe/peers.h"
#include "service/runtime/settings.h"
#include "testing/programs.h"
#include "testing/second_user.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kServiceDir = R"(C:\Program Files\Vantoro)";
constexpr std::size_t kMaxLine = 1 << 20;

// Copies of one small program under the names of the processes in a chain; each copy starts
// the next one, the last sends a request over the pipe.
class PeerChain : public ::testing::Test {
 protected:
  PeerChain() {
    auto server = platform::PipeServer::create_first_instance(kServicePipeName);
    if (server) server_.emplace(std::move(*server));
  }

  std::string install(std::string_view win_path) {
    return vantoro::testing::install_program(VANTORO_PROBE, win_path);
  }

  // Runs the chain of programs (outermost first) and classifies the client that reaches the pipe as the
  // service does.
  std::optional<PipePeer> classify(const std::vector<std::string>& chain,
                                   const platform::LaunchOptions& options = {}) {
    KnownBridges bridges;
    auto peers = classify_each(chain, 1, bridges, options);
    if (peers.size() != 1) return std::nullopt;
    return peers.front();
  }

  // As classify, for the last program's CONNECTIONS connections one after the other, with the bridges the
  // service knows in BRIDGES.
  std::vector<PipePeer> classify_each(const std::vector<std::string>& chain, int connections,
                                      KnownBridges& bridges, const platform::LaunchOptions& options = {}) {
    std::vector<std::string> args;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      args.push_back(chain[i]);
      args.push_back("spawn");
    }
    args.push_back(chain.back());
    args.insert(args.end(),
                {"repeat", std::string(kServicePipeName), "\"Ping\"", std::to_string(connections)});
    // Run to its end with its output taken, so that the exchange times it prints stay out of the test's.
    auto client =
        std::async(std::launch::async, [&] { return platform::run_program(args.front(), args, options); });

    auto served = std::async(std::launch::async, [&]() {
      std::vector<PipePeer> peers;
      for (int i = 0; i < connections; ++i) {
        auto accepted = server_->accept();
        if (!accepted.ok() || !accepted->has_value()) break;
        platform::PipeConnection& connection = **accepted;
        (void)connection.read_line(kMaxLine);
        ConnectionContext context;
        context.service_dir = std::string(kServiceDir);
        peers.push_back(classify_peer(connection, context, bridges));
        (void)connection.write_all("\"Pong\"\n");
        connection.disconnect();
      }
      return peers;
    });
    if (served.wait_for(20s) != std::future_status::ready) server_->interrupt();
    auto peers = served.get();
    (void)client.get();
    return peers;
  }

  vantoro::testing::TempRoot root_;
  std::optional<platform::PipeServer> server_;
};

TEST_F(PeerChain, TheAppIsVantoroExeFromTheServiceFolder) {
  ASSERT_TRUE(server_);
  const std::string app = install(R"(C:\Program Files\Vantoro\vantoro.exe)");
  const std::string stray = install(R"(C:\Users\Public\vantoro.exe)");
  const std::string bridge = install(R"(C:\Program Files\Vantoro\vantoro-bridge.exe)");

  auto peer = classify({app});
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->is_app());
  EXPECT_EQ(std::get<PipePeer::App>(peer->kind).sid, platform::sid_for_uid(::getuid()));
  // Started through a differently cased path it is still the same file.
  EXPECT_TRUE(classify({R"(C:\PROGRAM FILES\vantoro\VANTORO.EXE)"})->is_app());
  EXPECT_EQ(classify({stray}), PipePeer{});
  // A bridge that no browser started is any other process.
  EXPECT_EQ(classify({bridge}), PipePeer{});
}

// The account is the one the client connected as, not the service's.
TEST_F(PeerChain, TheAppsAccountIsTheUserItRunsAs) {
  ASSERT_TRUE(server_);
  const vantoro::testing::SecondUser student;
  vantoro::testing::open_to_other_users(root_.path());
  const std::string app = install(R"(C:\Program Files\Vantoro\vantoro.exe)");
  platform::LaunchOptions as_student;
  as_student.uid = student.uid();

  EXPECT_EQ(classify({app}, as_student), (PipePeer{PipePeer::App{platform::sid_for_uid(student.uid())}}));
}

TEST_F(PeerChain, TheBridgeIsStartedByABrowserDirectlyOrThroughOneCmd) {
  ASSERT_TRUE(server_);
  const std::string bridge = install(R"(C:\Program Files\Vantoro\vantoro-bridge.exe)");
  const std::string chrome = install(R"(C:\Program Files\Google\Chrome\chrome.exe)");
  const std::string firefox = install(R"(C:\Program Files\Mozilla Firefox\firefox.exe)");
  const std::string cmd = install(R"(C:\Windows\System32\cmd.exe)");
  const std::string explorer = install(R"(C:\Windows\explorer.exe)");

  EXPECT_EQ(classify({chrome, bridge}), (PipePeer{PipePeer::Bridge{"chrome.exe"}}));
  EXPECT_EQ(classify({firefox, cmd, bridge}), (PipePeer{PipePeer::Bridge{"firefox.exe"}}));
  EXPECT_EQ(classify({chrome, cmd, cmd, bridge}), PipePeer{});
  EXPECT_EQ(classify({explorer, cmd, bridge}), PipePeer{});
}

// A bridge connects anew for each request: its starter is looked up once, and only that very process is
// taken for the bridge from then on.
TEST_F(PeerChain, AKnownBridgeIsThatProcessOnly) {
  ASSERT_TRUE(server_);
  const std::string bridge = install(R"(C:\Program Files\Vantoro\vantoro-bridge.exe)");
  const std::string chrome = install(R"(C:\Program Files\Google\Chrome\chrome.exe)");
  const PipePeer from_chrome{PipePeer::Bridge{"chrome.exe"}};
  KnownBridges bridges;

  EXPECT_EQ(classify_each({chrome, bridge}, 3, bridges), std::vector<PipePeer>(3, from_chrome));
  EXPECT_EQ(bridges.size(), 1u);
  // The same image, started by no browser, while a bridge is known.
  EXPECT_EQ(classify_each({bridge}, 2, bridges), std::vector<PipePeer>(2, PipePeer{}));
  EXPECT_EQ(classify_each({chrome, bridge}, 1, bridges), std::vector<PipePeer>{from_chrome});
  EXPECT_EQ(bridges.size(), 2u);
}

}  // namespace
}  // namespace vantoro::service
