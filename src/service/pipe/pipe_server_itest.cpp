/*
 * Integration tests that run serve_pipe on a background thread against the real named pipe, then
 * check replies, retry pauses and the service log text. Each test starts the server with start()
 * and talks to it through exchange or raw pipe connections. It then raises the stop signal and
 * waits on the returned future, so the server has ended before the fixture is torn down. The
 * PauseClock records every retry pause instead of sleeping, so retry counts can be checked without
 * waiting. Tests that need real timing swap in the system clock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "service/pipe/pipe_server.h"
#include "service/runtime/processes.h"
#include "service/runtime/service_log.h"
#include "testing/eventually.h"
#include "testing/file_text.h"
#include "testing/pause_clock.h"
#include "testing/pipe_client.h"
#include "testing/temp_root.h"

namespace vantoro::service {
namespace {

using vantoro::testing::read_or_empty;
using namespace std::chrono_literals;

// Upper bound on a single reply read, one mebibyte, far above any reply these tests expect.
constexpr std::size_t kMaxReply = 1 << 20;

class PipeServerTest : public ::testing::Test {
 protected:
  // Builds one shared context that each start() copies, so a field a test changes before start()
  // reaches the server and later changes do not.
  PipeServerTest() {
    context_.runtime = TaskRuntime::create();
    context_.clock = &clock_;
    context_.connection.telemetry = std::make_shared<TelemetryState>();
    context_.connection.ledger = std::make_shared<Ledger>();
    context_.connection.service_dir = install_dir();
    open_service_log();
  }
  // Waits at most five seconds for spawned connection tasks to finish.
  ~PipeServerTest() override { context_.runtime->shutdown(5s); }

  // Runs serve_pipe on a thread until the test raises the stop signal.
  std::future<ServeResult> start() {
    PipeServerContext context = context_;
    // A fresh session state for each server, so no test sees session changes made by another.
    context.connection.session = std::make_shared<SharedSessionState>();
    // The stop receiver is copied into the task; the sender stays in stop_ for the test to raise.
    return std::async(std::launch::async, [context = std::move(context), stop = stop_.second] {
      return serve_pipe(stop, context);
    });
  }
  std::string log() { return read_or_empty(R"(C:\ProgramData\Vantoro\service.log)"); }
  // Waits (in real time, bounded) until the service log holds TEXT.
  bool wait_for_log(std::string_view text) {
    return vantoro::testing::eventually([&] { return log().find(text) != std::string::npos; });
  }

  // Sends BYTES and returns the whole reply (empty when the service closed without one).
  static std::string exchange(std::string_view bytes) {
    auto client = vantoro::testing::connect_eventually(kServicePipeName);
    // These sentinel texts differ from every expected reply, including the empty one, so a failed
    // connect, write or read never passes as "no reply".
    if (!client) return "connect failed";
    // Empty BYTES connects and reads without writing anything.
    if (!bytes.empty() && !client->write_all(bytes)) return "write failed";
    return client->read_line(kMaxReply).value_or("read failed");
  }

  vantoro::testing::TempRoot root_;
  vantoro::testing::PauseClock clock_;
  PipeServerContext context_;
  std::pair<StopSender, StopReceiver> stop_ = make_stop_signal();
};

TEST_F(PipeServerTest, ClaimsThePipeOnceAnotherServerLetsGo) {
  auto other = platform::PipeServer::create_first_instance(kServicePipeName);
  ASSERT_TRUE(other.ok());
  std::optional<platform::PipeServer> held(std::move(*other));
  // The callback gets the running pause count; dropping the other holder at the sixth pause makes
  // the seventh create attempt succeed.
  clock_.on_pause = [&](std::size_t pauses) {
    if (pauses == 6) held.reset();  // free before attempt 7
  };
  auto served = start();
  ASSERT_TRUE(wait_for_log("Pipe bereit"));
  EXPECT_EQ(exchange("\"Ping\"\n"), "\"Pong\"\n");
  stop_.first.send(true);
  ASSERT_EQ(served.get().outcome, ServeOutcome::StopRequested);

  // Six failed attempts, each followed by one 2000 ms pause; no pause follows the successful
  // seventh.
  EXPECT_EQ(clock_.pauses, std::vector<std::chrono::milliseconds>(6, 2000ms));
  const std::string text = log();
  // Attempts 1 to 3 are always logged and later ones only on multiples of five, so 4 and 6 are
  // absent.
  for (int attempt : {1, 2, 3, 5}) {
    EXPECT_NE(text.find("Pipe-Erstellung fehlgeschlagen (Versuch " + std::to_string(attempt) + "/30): "),
              std::string::npos)
        << attempt;
  }
  for (int attempt : {4, 6})
    EXPECT_EQ(text.find("(Versuch " + std::to_string(attempt) + "/30)"), std::string::npos);
  EXPECT_NE(text.find("[INFO] Pipe erstellt nach 7 Versuchen.\n"), std::string::npos);
  EXPECT_NE(text.find("[INFO] Pipe bereit. Warte auf Verbindungen...\n"), std::string::npos);
  EXPECT_NE(text.find("[INFO] Shutdown-Signal empfangen. Service wird beendet.\n"), std::string::npos);
}

// The other server holds the pipe throughout, so all thirty attempts fail.
TEST_F(PipeServerTest, GivesUpAfterThirtyAttempts) {
  auto other = platform::PipeServer::create_first_instance(kServicePipeName);
  ASSERT_TRUE(other.ok());
  stop_.first.send(true);  // never seen: the accept loop does not start
  EXPECT_EQ(start().get().outcome, ServeOutcome::NoPipe);
  // Thirty attempts with a pause between each pair give 29 pauses; none follows the last attempt.
  EXPECT_EQ(clock_.pauses.size(), 29u);
  const std::string text = log();
  for (int attempt : {1, 2, 3, 5, 10, 15, 20, 25, 30}) {
    EXPECT_NE(text.find("(Versuch " + std::to_string(attempt) + "/30)"), std::string::npos) << attempt;
  }
  // 29 is neither among the first three nor a multiple of five.
  EXPECT_EQ(text.find("(Versuch 29/30)"), std::string::npos);
  EXPECT_NE(text.find("[ERROR] Konnte Pipe nach 30 Versuchen nicht erstellen. Beende.\n"), std::string::npos);
  EXPECT_EQ(text.find("Pipe bereit"), std::string::npos);
}

TEST_F(PipeServerTest, AStopSentBeforeListeningEndsTheFirstRound) {
  stop_.first.send(true);
  EXPECT_EQ(start().get().outcome, ServeOutcome::StopRequested);
  // The first attempt succeeds, so no pause is recorded, and the stop already sent ends the accept
  // loop at once.
  EXPECT_TRUE(clock_.pauses.empty());
}

TEST_F(PipeServerTest, AnswersEveryRequestThatParsesAndNothingElse) {
  // 64 bytes per request line; the last case sends 6 + 64 + 1 = 71 bytes.
  context_.connection.pipe.max_request_bytes = 64;
  auto served = start();
  struct Case {
    std::string sent;
    std::string reply;
  };
  // Accepted forms are CRLF endings, surrounding spaces and the object form with a null value, and
  // only the first line of a connection is answered. Blank lines, wrong case, trailing text and an
  // invalid UTF-8 byte get the connection closed with an empty reply.
  const Case cases[] = {
      {"\"Ping\"\r\n", "\"Pong\"\n"},
      {"  \"Ping\"  \n", "\"Pong\"\n"},
      {"{\"Ping\":null}\n", "\"Pong\"\n"},
      {"\"Ping\"\n\"Ping\"\n", "\"Pong\"\n"},  // one request per connection
      {"\n", ""},
      {"   \n", ""},
      {"\"ping\"\n", ""},
      {"\"Ping\"x\n", ""},
      {"\"Pi\xFFng\"\n", ""},
      {"\"Ping\"" + std::string(64, ' ') + "\n", ""},  // over the line limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_EQ(exchange(c.sent), c.reply);
  }
  stop_.first.send(true);
  served.get();
  // Requests that get no reply leave no trace either.
  const std::string text = log();
  EXPECT_EQ(text.find("Pipe connect"), std::string::npos);
  // The log stays at four lines however many requests were sent, so rejected requests add no
  // lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
}

TEST_F(PipeServerTest, ASilentClientIsDroppedWhileOthersAreServed) {
  context_.clock = &platform::system_clock();  // the request limit runs on it
  context_.connection.pipe.request_limit = 200ms;
  auto served = start();
  // Connected but never writes; the service must still serve the next client while this one waits
  // out the 200 ms limit.
  std::optional<platform::PipeConnection> silent = vantoro::testing::connect_eventually(kServicePipeName);
  ASSERT_TRUE(silent);
  EXPECT_EQ(exchange("\"Ping\"\n"), "\"Pong\"\n");
  // The service ends the silent connection without a reply.
  EXPECT_EQ(silent->read_line(kMaxReply, 10s).value_or("timed out"), "");
  stop_.first.send(true);
  served.get();
}

TEST_F(PipeServerTest, ServesNoMoreConnectionsAtOnceThanThePipeHasInstances) {
  // Two pipe instances mean at most two connections held at once.
  context_.connection.pipe.max_instances = 2;
  auto served = start();
  ASSERT_TRUE(wait_for_log("Pipe bereit"));
  std::vector<std::optional<platform::PipeConnection>> silent;
  for (int i = 0; i < 2; ++i) {
    auto client = platform::connect_pipe(kServicePipeName);
    ASSERT_TRUE(client.ok()) << client.message();
    silent.emplace_back(std::move(*client));
  }
  auto third = std::async(std::launch::async, [] { return exchange("\"Ping\"\n"); });
  // With both instances held by silent clients, the third exchange is still pending after 300 ms.
  EXPECT_EQ(third.wait_for(300ms), std::future_status::timeout);

  silent[0].reset();  // its connection ends and frees a slot
  // Ready within ten seconds only if freeing one instance lets the waiting client through.
  ASSERT_EQ(third.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(third.get(), "\"Pong\"\n");

  // A stop is not held up by connections that fill every slot.
  auto client = platform::connect_pipe(kServicePipeName);
  ASSERT_TRUE(client.ok());
  // Stop is sent while connections still occupy the instances; StopRequested shows the accept loop
  // ended anyway.
  stop_.first.send(true);
  EXPECT_EQ(served.get().outcome, ServeOutcome::StopRequested);
}

TEST_F(PipeServerTest, AProcessHoldsNoMoreConnectionsThanItsOwnAndAFurtherOneIsClosedAtOnce) {
  auto served = start();
  ASSERT_TRUE(wait_for_log("Pipe bereit"));
  std::vector<platform::PipeConnection> silent;
  // Fills this process's allowance, taken from the default PipeSettings, with connections that
  // send nothing.
  for (std::size_t i = 0; i < PipeSettings{}.arriving_per_process; ++i) {
    auto client = platform::connect_pipe(kServicePipeName);
    ASSERT_TRUE(client.ok()) << client.message();
    silent.push_back(std::move(*client));
  }
  // Closed without a reply, even with its request sent.
  auto further = platform::connect_pipe(kServicePipeName);
  ASSERT_TRUE(further.ok());
  (void)further->write_all("\"Ping\"\n");
  char byte;
  // A zero-byte read is end of stream; a failed or timed-out read maps to 1 and fails the check.
  EXPECT_EQ(further->read_some({&byte, 1}, 10s).value_or(1), 0u);
  // Another process is served meanwhile, and the process's own are still held.
  const std::string probe = platform::windows_path_of(VANTORO_PROBE);
  // The probe runs as a separate process, so it counts against its own allowance, not this one.
  auto other = platform::run_program(probe, {probe, "request", std::string(kServicePipeName), "\"Ping\""});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->output, "\"Pong\"\n") << other->errors;
  // A zero-timeout read on a held connection finds nothing and is not ok, whereas a closed one
  // would read zero bytes successfully.
  EXPECT_FALSE(silent.front().read_some({&byte, 1}, 0ms).ok());

  // Once one of them ends, the process may open another.
  silent.pop_back();
  // Retries until the service has seen the closed connection and freed a place in the allowance.
  EXPECT_TRUE(vantoro::testing::eventually([] { return exchange("\"Ping\"\n") == "\"Pong\"\n"; }));
  stop_.first.send(true);
  served.get();
}

}  // namespace
}  // namespace vantoro::service
