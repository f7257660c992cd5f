// The pipe client over a scripted pipe: open attempts and their pauses, the texts of every failure, and the
// connection closed on every path.
#include "desktop/core/pipe_client.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "testing/pause_clock.h"

namespace vantoro::desktop {
namespace {

using std::chrono::milliseconds;

// System texts in the "(os error N)" form the opener reports; only code 231 is the busy code the
// client retries.
constexpr std::string_view kNotFound = "No such file or directory (os error 2)";
constexpr std::string_view kBusy = "All pipe instances are busy. (os error 231)";
constexpr std::string_view kDenied = "Access is denied. (os error 5)";

// What happens on the scripted pipe; shared by every connection it opens.
struct Pipe {
  std::deque<std::string> open_failures;  // one per attempt, before the pipe opens
  // Returned by every read_line, on every connection; it defaults to an empty line.
  Result<std::string> read = std::string{};
  // When this holds an error, write_all records nothing and returns it.
  Status write_result{};
  // Counts every open call, failed ones included.
  int attempts = 0;
  // Each connection's constructor raises this and its destructor lowers it. TearDown expects zero,
  // so a connection left open on any path fails the test.
  int open_connections = 0;
  std::vector<std::string> written;
};

// A connection whose writes and reads follow the shared Pipe script rather than a real pipe.
class ScriptedConnection final : public PipeConnection {
 public:
  explicit ScriptedConnection(Pipe& pipe) : pipe_(pipe) { ++pipe_.open_connections; }
  ~ScriptedConnection() override { --pipe_.open_connections; }

  Status write_all(std::string_view bytes) override {
    // Only successful writes are recorded, so written lists exactly what reached the pipe.
    if (pipe_.write_result.ok()) pipe_.written.emplace_back(bytes);
    return pipe_.write_result;
  }
  Result<std::string> read_line() override { return pipe_.read; }

 private:
  Pipe& pipe_;
};

class ScriptedOpener final : public PipeOpener {
 public:
  explicit ScriptedOpener(Pipe& pipe) : pipe_(pipe) {}
  // Uses up one scripted failure per call. Once the queue is empty, every later call opens a new
  // connection.
  Result<std::unique_ptr<PipeConnection>> open() override {
    ++pipe_.attempts;
    if (!pipe_.open_failures.empty()) {
      std::string failure = std::move(pipe_.open_failures.front());
      pipe_.open_failures.pop_front();
      return make_error(std::move(failure));
    }
    return std::unique_ptr<PipeConnection>(std::make_unique<ScriptedConnection>(pipe_));
  }

 private:
  Pipe& pipe_;
};

class PipeClientTest : public ::testing::Test {
 protected:
  // Defaults to a Heartbeat request; tests that check the written line or a wrapper send their own
  // command.
  Result<Reply> round_trip(const records::IpcCommand& request = records::command::Heartbeat{}) {
    return pipe_round_trip(client, request);
  }
  std::string failure_of(const records::IpcCommand& request = records::command::Heartbeat{}) {
    auto reply = round_trip(request);
    EXPECT_FALSE(reply.ok());
    // When a reply comes anyway, a placeholder is returned, so the caller's equality check also
    // fails with a readable value.
    return reply.ok() ? "a reply" : reply.message();
  }
  // Runs after every test and checks that every connection, on success and failure paths alike,
  // was destroyed.
  void TearDown() override { EXPECT_EQ(pipe.open_connections, 0); }

  Pipe pipe;
  ScriptedOpener opener{pipe};
  // Its pauses list collects each requested pause, so the tests can read the waits the client
  // asked for.
  testing::PauseClock clock;
  PipeClient client{opener, clock};
};

TEST_F(PipeClientTest, NoServiceFailsAtOnceWithoutAPause) {
  pipe.open_failures = {std::string(kNotFound)};
  EXPECT_EQ(failure_of(), std::string(kUnreachablePrefix) + std::string(kNotFound));
  EXPECT_EQ(pipe.attempts, 1);
  EXPECT_TRUE(clock.pauses.empty());

  // Busy, then denied: one 25 ms pause after the busy attempt, then the denied error ends the
  // retries as "not reachable".
  pipe.open_failures = {std::string(kBusy), std::string(kDenied)};
  EXPECT_EQ(failure_of(), std::string(kUnreachablePrefix) + std::string(kDenied));
  EXPECT_EQ(clock.pauses, std::vector<milliseconds>{milliseconds(25)});
}

TEST_F(PipeClientTest, APipeBusyTwentyTimesGivesUpAfterTheTwentiethPause) {
  // The extra entry after twenty busy failures is never used, because the client stops after
  // attempt 20 and its pause.
  pipe.open_failures.assign(20, std::string(kBusy));
  pipe.open_failures.push_back("never tried");
  EXPECT_EQ(failure_of(), std::string(kBusyPrefix) + std::string(kBusy));
  EXPECT_EQ(pipe.attempts, 20);
  EXPECT_EQ(clock.pauses, std::vector<milliseconds>(20, milliseconds(25)));
}

TEST_F(PipeClientTest, APipeBusyNineteenTimesThenServes) {
  // Nineteen busy failures leave attempt twenty to open, still within the limit, with only
  // nineteen pauses.
  pipe.open_failures.assign(19, std::string(kBusy));
  pipe.read = std::string("{\"Success\":\"Blocklist aktiviert\"}\n");
  auto sent = send_expect_success(client, records::command::StartBlocklistMode{{"Game.exe"}, 1500, "timer"});
  ASSERT_TRUE(sent.ok()) << sent.message();
  EXPECT_EQ(*sent, "Blocklist aktiviert");
  EXPECT_EQ(pipe.attempts, 20);
  EXPECT_EQ(clock.pauses.size(), 19u);
  // The request goes out as compact JSON with fields in declaration order, followed by exactly one
  // newline.
  EXPECT_EQ(pipe.written, std::vector<std::string>{
                              R"({"StartBlocklistMode":{"blocked_apps":["Game.exe"],"timer_seconds":1500,)"
                              R"("lock_type":"timer"}})"
                              "\n"});
}

TEST_F(PipeClientTest, FailedExchangesGiveTheirTexts) {
  struct Row {
    Status write;
    Result<std::string> read;
    std::string error;
  };
  // Covers a failed write, whose read is never reached, and a failed read, both with the system
  // text unchanged. Then invalid UTF-8, blank replies including one made only of an em space, an
  // unknown variant name, and a unit form where a newtype variant is expected, the last two with
  // the parser's own text.
  const Row rows[] = {
      {make_error("Broken pipe (os error 32)"), std::string("unused"), "Broken pipe (os error 32)"},
      {{}, make_error("Connection reset by peer (os error 104)"), "Connection reset by peer (os error 104)"},
      {{}, std::string("{\"Success\":\"\xff\"}\n"), "stream did not contain valid UTF-8"},
      {{}, std::string(""), std::string(kNoAnswer)},
      {{}, std::string("  \t\r\n"), std::string(kNoAnswer)},
      {{}, std::string("\xe2\x80\x83\n"), std::string(kNoAnswer)},  // an em space is white space too
      {{},
       std::string("{\"Succes\":\"x\"}\n"),
       "unknown variant `Succes`, expected one of `Success`, `Error`, `AppList`, `Pong`, `WebRules`, "
       "`SessionStatus`, `EnforcementState`, `Health`, `Account`, `Plan`, `Decisions`, `Lesson` at line 1 "
       "column 9"},
      {{}, std::string("\"Error\"\n"), "invalid type: unit variant, expected newtype variant"},
  };
  for (const auto& row : rows) {
    pipe.write_result = row.write;
    pipe.read = row.read;
    EXPECT_EQ(failure_of(), row.error);
  }
}

TEST_F(PipeClientTest, RepliesAreTrimmedAndReadWhole) {
  // A leading blank and CR LF and a trailing no-break space and CR LF are all Unicode white space,
  // so they are trimmed before parsing.
  pipe.read = std::string(" \r\n\"Pong\"\xc2\xa0\r\n");
  auto reply = round_trip();
  ASSERT_TRUE(reply.ok()) << reply.message();
  EXPECT_TRUE(std::holds_alternative<response::Pong>(*reply));
}

TEST_F(PipeClientTest, WrappersAcceptTheirOneVariant) {
  struct Row {
    std::string reply;
    std::string expect_success;
    std::string session_status;
  };
  // Each reply goes through both wrappers. Success is taken only by send_expect_success and
  // SessionStatus only by request_session_status. Error gives its message to both, and Pong is
  // unexpected to both.
  const Row rows[] = {
      {R"({"Success":"Session beendet"})", "ok: Session beendet", "error: Unerwartete Antwort vom Service"},
      {R"({"Error":"Während einer Lektion gelten die Regeln der Lehrperson."})",
       "error: Während einer Lektion gelten die Regeln der Lehrperson.",
       "error: Während einer Lektion gelten die Regeln der Lehrperson."},
      {R"({"SessionStatus":{"active":true,"timer_remaining":5,"was_restarted":true}})",
       "error: Unerwartete Antwort vom Service", "ok: 5 restarted"},
      {R"("Pong")", "error: Unerwartete Antwort vom Service", "error: Unerwartete Antwort vom Service"},
  };
  for (const auto& row : rows) {
    pipe.read = row.reply + "\n";
    auto sent = send_expect_success(client, records::command::EndSession{});
    EXPECT_EQ(sent.ok() ? "ok: " + *sent : "error: " + sent.message(), row.expect_success);
    auto status = request_session_status(client);
    EXPECT_EQ(status.ok() ? "ok: " + std::to_string(status->timer_remaining) +
                                (status->was_restarted ? " restarted" : "")
                          : "error: " + status.message(),
              row.session_status);
  }
  // A command without data is written as a bare JSON string.
  EXPECT_EQ(pipe.written.back(), "\"GetSessionStatus\"\n");
}

// The probe makes one open call and never pauses. A busy pipe reads as false, and nothing is
// written on either call.
TEST_F(PipeClientTest, TheProbeOpensOnceAndSendsNothing) {
  EXPECT_TRUE(probe_service_pipe(opener));
  pipe.open_failures = {std::string(kBusy)};
  EXPECT_FALSE(probe_service_pipe(opener));
  EXPECT_EQ(pipe.attempts, 2);
  EXPECT_TRUE(clock.pauses.empty());
  EXPECT_TRUE(pipe.written.empty());
}

}  // namespace
}  // namespace vantoro::desktop
