/*
 * Tests fetch_reply_line against scripted fakes. ScriptedOpener fails a chosen number of opens,
 * then hands out a ScriptedConnection that replays its Script: write counts and read chunks or
 * errors. The connection records the written bytes, and its destructor marks the script closed.
 * Each test fills the script, calls fetch with the fixed request, and checks the result, the bytes
 * sent, the closed flag and the recorded pauses.
 */
#include "bridge/exchange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "testing/pause_clock.h"

namespace vantoro::bridge {
namespace {

// Sleeps only on paper: records every pause asked of it.
using PauseRecorder = testing::PauseClock;

// What one scripted connection does: how much each write takes, what each read gives.
struct Script {
  std::deque<Result<std::size_t>> writes;  // empty: every write takes everything
  std::deque<Result<std::string>> reads;   // empty: end of stream
  // Holds only the prefix each write reported as taken.
  std::string written;
  // Set by ScriptedConnection's destructor, so a true value shows that fetch_reply_line released
  // the connection.
  bool closed = false;
};

class ScriptedConnection final : public PipeConnection {
 public:
  // Keeps a reference, so the Script, which lives in the opener, must outlive the connection.
  explicit ScriptedConnection(Script& script) : script_(script) {}
  ~ScriptedConnection() override { script_.closed = true; }

  Result<std::size_t> write(std::string_view bytes) override {
    Result<std::size_t> taken = bytes.size();
    if (!script_.writes.empty()) {
      taken = script_.writes.front();
      script_.writes.pop_front();
    }
    // Only the counted prefix is recorded; a scripted 5 records the first 5 bytes of the request.
    if (taken.ok()) script_.written.append(bytes.substr(0, *taken));
    return taken;
  }
  Result<std::size_t> read(std::span<char> into) override {
    if (script_.reads.empty()) return std::size_t{0};
    auto& next = script_.reads.front();
    // A scripted error is popped as it is returned, so the next read moves on to the following
    // entry.
    if (!next.ok()) {
      auto error = next.error();
      script_.reads.pop_front();
      return error;
    }
    // A chunk larger than the caller's buffer is handed out over several reads by shrinking the
    // front string in place.
    const std::size_t n = std::min(into.size(), next->size());
    std::memcpy(into.data(), next->data(), n);
    next->erase(0, n);
    if (next->empty()) script_.reads.pop_front();
    return n;
  }

 private:
  Script& script_;
};

class ScriptedOpener final : public PipeOpener {
 public:
  int failures_first = 0;
  std::string failure = "No such file or directory (os error 2)";
  int attempts = 0;
  Script script;

  Result<std::unique_ptr<PipeConnection>> open() override {
    // The count rises before the comparison, so failures_first of 11 fails attempts 1 to 11 and
    // lets the 12th succeed.
    if (++attempts <= failures_first) return make_error(failure);
    return std::unique_ptr<PipeConnection>(std::make_unique<ScriptedConnection>(script));
  }
};

constexpr std::string_view kRequest = "\"GetWebRules\"\n";

Result<std::string> fetch(ScriptedOpener& opener, PauseRecorder& clock, ExchangeSettings settings = {}) {
  return fetch_reply_line(opener, clock, settings, kRequest);
}

// The reply arrives in two chunks and a second line follows the first; only the first line up to
// its newline is returned. No pauses happen because the first open succeeds.
TEST(Exchange, SendsTheRequestAndReadsOneLine) {
  ScriptedOpener opener;
  opener.script.reads = {std::string("{\"Web"), std::string("Rules\":1}\n{\"second\":true}\n")};
  PauseRecorder clock;
  auto line = fetch(opener, clock);
  ASSERT_TRUE(line.ok()) << line.message();
  EXPECT_EQ(*line, "{\"WebRules\":1}\n");
  EXPECT_EQ(opener.script.written, kRequest);
  EXPECT_TRUE(opener.script.closed);
  EXPECT_TRUE(clock.pauses.empty());
}

TEST(Exchange, ReplyWithoutLineEndEndsWhereTheServiceCloses) {
  ScriptedOpener opener;
  opener.script.reads = {std::string("\"Pong\"")};
  PauseRecorder clock;
  EXPECT_EQ(fetch(opener, clock).value_or(""), "\"Pong\"");

  // With no reads scripted, the first read returns 0 and the result is an empty line, which is
  // valid UTF-8. value_or("x") tells this empty success apart from an error.
  ScriptedOpener silent;  // closes without any answer
  EXPECT_EQ(fetch(silent, clock).value_or("x"), "");
}

TEST(Exchange, LinesLongerThanTheReadBufferArriveWhole) {
  ScriptedOpener opener;
  // The line is 12 + 20000 + 3 = 20015 bytes, so it arrives as reads of 8192, 8192 and 3631.
  const std::string line = "{\"Success\":\"" + std::string(20000, 'a') + "\"}\n";
  opener.script.reads = {line};
  PauseRecorder clock;
  ExchangeSettings settings;
  settings.read_buffer_bytes = 8192;
  EXPECT_EQ(fetch(opener, clock, settings).value_or(""), line);
}

TEST(Exchange, RetriesOpeningElevenTimesThenReportsTheLastFailure) {
  ScriptedOpener opener;
  // Every attempt fails, so the default 12 attempts all run, with the 50 ms pause after each of
  // the first 11.
  opener.failures_first = 1000;
  PauseRecorder clock;
  auto line = fetch(opener, clock);
  ASSERT_FALSE(line.ok());
  EXPECT_EQ(line.message(), "Service blockiert: No such file or directory (os error 2)");
  EXPECT_EQ(opener.attempts, 12);
  EXPECT_EQ(clock.pauses, std::vector<std::chrono::milliseconds>(11, std::chrono::milliseconds(50)));
}

TEST(Exchange, TwelfthAttemptMaySucceed) {
  ScriptedOpener opener;
  opener.failures_first = 11;
  opener.script.reads = {std::string("\"Pong\"\n")};
  PauseRecorder clock;
  EXPECT_EQ(fetch(opener, clock).value_or(""), "\"Pong\"\n");
  EXPECT_EQ(opener.attempts, 12);
  EXPECT_EQ(clock.pauses.size(), 11u);
}

TEST(Exchange, FailuresBecomeTheirErrorTextAndCloseTheConnection) {
  struct Case {
    const char* name;
    std::deque<Result<std::size_t>> writes;
    std::deque<Result<std::string>> reads;
    std::string message;
  };
  // In "write stalls", the 14-byte request gets 5 bytes taken and then 0. In "read fails", the
  // part already read is dropped. The UTF-8 cases use a lead byte followed by a non-continuation
  // byte, and a lead byte at the very end.
  const std::vector<Case> cases = {
      {"write stalls", {std::size_t{5}, std::size_t{0}}, {}, "failed to write whole buffer"},
      {"write fails",
       {Result<std::size_t>(make_error("Broken pipe (os error 32)"))},
       {},
       "Broken pipe (os error 32)"},
      {"read fails",
       {},
       {std::string("{\"Po"), Result<std::string>(make_error("Connection timed out (os error 110)"))},
       "Connection timed out (os error 110)"},
      {"not UTF-8", {}, {std::string("{\"Success\":\"\xC3\x28\"}\n")}, "stream did not contain valid UTF-8"},
      {"cut UTF-8 at the end",
       {},
       {std::string("{\"Success\":\"\xC3")},
       "stream did not contain valid UTF-8"},
  };
  // A fresh opener and clock per case keep each script's queues and flags separate.
  for (const auto& c : cases) {
    ScriptedOpener opener;
    opener.script.writes = c.writes;
    opener.script.reads = c.reads;
    PauseRecorder clock;
    auto line = fetch(opener, clock);
    ASSERT_FALSE(line.ok()) << c.name;
    EXPECT_EQ(line.message(), c.message) << c.name;
    EXPECT_TRUE(opener.script.closed) << c.name;
  }
}

TEST(Exchange, PartialWritesAreCompleted) {
  ScriptedOpener opener;
  // Writes take 1, then 6, then, with the queue empty, the remaining 7, for 14 bytes in all.
  opener.script.writes = {std::size_t{1}, std::size_t{6}};
  opener.script.reads = {std::string("\"Pong\"\n")};
  PauseRecorder clock;
  ASSERT_TRUE(fetch(opener, clock).ok());
  EXPECT_EQ(opener.script.written, kRequest);
}

}  // namespace
}  // namespace vantoro::bridge
