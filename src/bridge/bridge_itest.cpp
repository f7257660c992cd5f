// The real vantoro-bridge.exe, fed framed bytes on standard input, against a fake service on the pipe's
// socket and against no service at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "bridge/frame.h"
#include "bridge/service_pipe.h"
#include "platform/paths.h"
#include "testing/fake_service.h"
#include "testing/piped_child.h"
#include "testing/temp_root.h"

namespace vantoro::bridge {
namespace {

// The reply the fake service sends, already in normal form, so the browser must receive exactly
// this text in a frame.
const std::string kRulesLine =
    R"({"WebRules":{"active":true,"mode":"blocklist","domains":["games.example","x.ch"]}})";

// Frames BODY with the length prefix from encode_length, the same way the browser frames its
// messages. The bodies here are far too short for the cast to cut their size.
std::string frame(std::string_view body) {
  return encode_length(static_cast<std::uint32_t>(body.size())) + std::string(body);
}

class BridgeProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service pipe is a socket in the file system. Its folder is created first so that the
    // fake service can open it there.
    socket_path_ = platform::pipe_host_path(kServicePipeName).value();
    std::filesystem::create_directories(std::filesystem::path(socket_path_).parent_path());
  }

  // Keeps the service in service_ so that it stays up until the test ends. Tests that need other
  // replies change them later with set_reply instead of starting a second service.
  testing::FakeService& serve(std::string reply) {
    auto started = testing::FakeService::start(socket_path_, std::move(reply));
    EXPECT_TRUE(started.ok()) << started.message();
    service_ = std::move(started).value();
    return *service_;
  }

  // Each run must end by itself with code 0 and nothing on standard error. When the child cannot
  // be run, an empty run comes back, so the test's comparisons fail instead of dereferencing a
  // failed result.
  testing::PipedChildRun run(std::string_view input, testing::PipedChildOptions options = {}) {
    auto run = testing::run_piped_child(VANTORO_BRIDGE, input, options);
    EXPECT_TRUE(run.ok()) << run.message();
    EXPECT_EQ(run->signal, 0);
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->errors, "");
    return run.ok() ? *run : testing::PipedChildRun{};
  }

  testing::TempRoot root_;
  std::string socket_path_;
  std::unique_ptr<testing::FakeService> service_;
};

// The four bodies are empty, an empty object, text that is not JSON, and bytes that are not UTF-8.
// Each one still leads to exactly one GetWebRules request and one framed copy of the rules line,
// so the bridge never reads what the browser sends.
TEST_F(BridgeProcess, EveryMessageAsksTheServiceOnceWhateverItHolds) {
  auto& service = serve(kRulesLine + "\n");
  const std::string input =
      frame("") + frame("{}") + frame("not json") + frame(std::string("\xff\x00\x80", 3));
  testing::PipedChildOptions options;
  options.arguments = {"chrome-extension://gdnlnfcnehbcpiokooefjbbijbopejaf/"};
  auto r = run(input, options);
  EXPECT_EQ(r.output, frame(kRulesLine) + frame(kRulesLine) + frame(kRulesLine) + frame(kRulesLine));
  EXPECT_EQ(service.requests(), std::vector<std::string>(4, "\"GetWebRules\""));
}

// Each reply is decoded and written again. Members come out in record order, unknown ones are
// dropped, CR LF is trimmed, a reply closed without a line end is still read, undecodable replies
// become the reader's Error, and only the first of two lines counts.
TEST_F(BridgeProcess, RepliesAreDecodedAndWrittenAnew) {
  const std::string long_text(10000, 'l');
  struct Case {
    std::string service_reply;
    std::string to_browser;
  };
  const std::vector<Case> cases = {
      {" { \"WebRules\" : { \"domains\":[], \"extra\":{\"deep\":[1,2]}, \"mode\":\"allowlist\", "
       "\"active\":false } }\r\n",
       R"({"WebRules":{"active":false,"mode":"allowlist","domains":[]}})"},
      {"\"Pong\"\n", "\"Pong\""},
      {"{\"Pong\":null}", "\"Pong\""},  // no line end before the service closes
      {"{\"Error\":\"Nur die Vantoro-App darf das melden.\"}\n",
       R"({"Error":"Nur die Vantoro-App darf das melden."})"},
      {"{\"Success\":\"" + long_text + "\"}\n", "{\"Success\":\"" + long_text + "\"}"},
      {"\"Pong\"}\n", R"({"Error":"trailing characters at line 1 column 7"})"},
      {"", R"({"Error":"EOF while parsing a value at line 1 column 0"})"},
      {"{\"Success\":\"\xC3\x28\"}\n", R"({"Error":"stream did not contain valid UTF-8"})"},
      {kRulesLine + "\n" + "{\"Error\":\"second line\"}\n", kRulesLine},
  };
  auto& service = serve("");
  for (const auto& c : cases) {
    service.set_reply(c.service_reply);
    auto r = run(frame("{}"));
    EXPECT_EQ(r.output, frame(c.to_browser)) << c.service_reply.substr(0, 80);
  }
}

TEST_F(BridgeProcess, ServiceClosingWithoutAnswerGivesTheEmptyLineError) {
  auto& service = serve("");
  const std::string eof = frame(R"({"Error":"EOF while parsing a value at line 1 column 0"})");
  EXPECT_EQ(run(frame("{}")).output, eof);
  // When the service never reads the request, the connection is reset. Both messages then get the
  // same EOF error as an empty reply.
  service.set_reads_request(false);  // the connection is reset, which counts as the end of the stream
  EXPECT_EQ(run(frame("{}") + frame("{}")).output, eof + eof);
}

// No service is started, so each of the two messages gets its own blocked error with the system's
// message.
TEST_F(BridgeProcess, NoServiceGivesTheBlockedErrorAfterTheRetries) {
  auto r = run(frame("{}") + frame("{}"));
  const std::string blocked = R"x({"Error":"Service blockiert: No such file or directory (os error 2)"})x";
  EXPECT_EQ(r.output, frame(blocked) + frame(blocked));
}

TEST_F(BridgeProcess, IncompleteMessagesEndQuietly) {
  auto& service = serve(kRulesLine + "\n");
  const std::string cases[] = {
      std::string("\x01", 1),
      std::string("\x01\x00", 2),
      std::string("\x01\x00\x00", 3),
      std::string("\x05\x00\x00\x00{}", 6),
  };
  for (const auto& input : cases) EXPECT_EQ(run(input).output, "");
  EXPECT_EQ(run(frame("") + std::string("\x05\x00", 2)).output, frame(kRulesLine));
  EXPECT_EQ(service.requests().size(), 1u);
}

// The prefix announces the largest 32-bit length, and exactly that many zero bytes follow, so the
// body is complete and the rules come back. The peak resident size is in KiB, so the limit 512 *
// 1024 is 512 MiB.
TEST_F(BridgeProcess, HugeDeclaredLengthIsReadThroughWithoutHoldingIt) {
  serve(kRulesLine + "\n");
  testing::PipedChildOptions whole;
  whole.zero_bytes_after_input = std::numeric_limits<std::uint32_t>::max();
  auto r = run(std::string("\xff\xff\xff\xff", 4), whole);
  EXPECT_EQ(r.output, frame(kRulesLine));
  // Far below the 4 GiB the length announced.
  EXPECT_LT(r.peak_rss_kib, 512 * 1024);

  testing::PipedChildOptions cut;
  // 3 << 20 is 3,145,728 zero bytes, far fewer than announced. The input ends inside the body, so
  // nothing is written.
  cut.zero_bytes_after_input = 3 << 20;
  EXPECT_EQ(run(std::string("\xff\xff\xff\xff", 4), cut).output, "");
}

// The output closes after the first reply. The process must still end with code 0, and it must not
// ask the service again for the two messages that follow.
TEST_F(BridgeProcess, ClosedOutputEndsTheProcessWithCodeZero) {
  auto& service = serve(kRulesLine + "\n");
  testing::PipedChildOptions options;
  options.close_output_early = true;
  run(frame("{}") + frame("{}") + frame("{}"), options);
  EXPECT_EQ(service.requests().size(), 1u);
}

}  // namespace
}  // namespace vantoro::bridge
