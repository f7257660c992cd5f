/*
 * Tests bridge_main against scripted byte streams. ScriptedInput hands out stored bytes in small
 * pieces, then optional unstored body bytes, then either the end or a read error. RecordingOutput
 * keeps the bytes and the order of write and flush calls, and can fail after a set number of
 * writes. run wires both to bridge_main with a reply that counts its calls, so each test can check
 * the exit code, the replies asked, the output frames and the diagnostics.
 */
#include "bridge/host_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "bridge/frame.h"

namespace vantoro::bridge {
namespace {

// Input from a byte string, handed out in pieces of at most `piece` bytes; optionally followed by a body of
// `virtual_bytes` bytes that are never stored, and then by a read failure.
class ScriptedInput : public ByteInput {
 public:
  // The default piece of 3 splits even a four-byte length over two reads, so the reader must
  // gather it across calls.
  explicit ScriptedInput(std::string bytes, std::size_t piece = 3)
      : bytes_(std::move(bytes)), piece_(piece) {}

  std::uint64_t virtual_bytes = 0;
  bool fail_at_end = false;
  std::size_t largest_request = 0;

  Result<std::size_t> read(std::span<char> into) override {
    largest_request = std::max(largest_request, into.size());
    if (offset_ < bytes_.size()) {
      const std::size_t n = std::min({into.size(), piece_, bytes_.size() - offset_});
      std::memcpy(into.data(), bytes_.data() + offset_, n);
      offset_ += n;
      return n;
    }
    // Once the stored bytes are used up, virtual bytes are counted down without filling INTO, so a
    // declared body of up to 4294967295 bytes costs no memory. Each read gives the smaller of what
    // remains and what was requested.
    if (virtual_bytes > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(virtual_bytes, into.size()));
      virtual_bytes -= n;
      return n;
    }
    // After everything else, a read either fails or returns 0, which is the end of input.
    if (fail_at_end) return make_error("Input/output error (os error 5)");
    return std::size_t{0};
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t offset_ = 0;
};

class RecordingOutput : public ByteOutput {
 public:
  std::string bytes;
  std::vector<std::string> log;  // "write:<n>" and "flush" in call order
  int writes_before_failure = std::numeric_limits<int>::max();

  Status write(std::string_view data) override {
    // The decrement comes after the test. With 1 the first write passes (1 > 0, now 0) and the
    // second fails; with 0 the very first write fails.
    if (writes_before_failure-- <= 0) return make_error("Broken pipe (os error 32)");
    bytes.append(data);
    log.push_back("write:" + std::to_string(data.size()));
    return {};
  }
  Status flush() override {
    log.push_back("flush");
    return {};
  }
};

// A whole frame as the browser sends it: encode_length's four length bytes, then the body.
std::string frame(std::string_view body) {
  return encode_length(static_cast<std::uint32_t>(body.size())) + std::string(body);
}

struct Run {
  int exit_code;
  int replies_asked;
  RecordingOutput output;
  std::string diagnostics;
};

Run run(ByteInput& input, ReplyText reply = {}, int writes_before_failure = std::numeric_limits<int>::max()) {
  Run result{};
  result.output.writes_before_failure = writes_before_failure;
  int asked = 0;
  // Counts every call. Without a custom REPLY, the n-th answer is "reply n", so tests can tell the
  // replies apart and check their order.
  ReplyText counting = [&]() -> Result<std::string> {
    ++asked;
    if (reply) return reply();
    return std::string("reply ") + std::to_string(asked);
  };
  std::ostringstream diagnostics;
  result.exit_code = bridge_main(input, result.output, counting, diagnostics);
  result.replies_asked = asked;
  result.diagnostics = diagnostics.str();
  return result;
}

TEST(HostLoop, FramesEachReplyWithLittleEndianLengthAndFlushes) {
  ScriptedInput input(frame("{}"));
  auto r = run(input, [] { return Result<std::string>(std::string("0123456789")); });
  EXPECT_EQ(r.exit_code, kExitDone);
  // A ten-byte reply puts 0x0A in the lowest length byte first. The log shows the length and the
  // text as separate writes, followed by one flush.
  EXPECT_EQ(r.output.bytes, std::string("\x0A\x00\x00\x00", 4) + "0123456789");
  EXPECT_EQ(r.output.log, (std::vector<std::string>{"write:4", "write:10", "flush"}));
}

TEST(HostLoop, AnswersEveryCompleteMessageInOrderWhateverItHolds) {
  const std::string bodies[] = {"", "{}", "not json", std::string("\xff\x00\x01", 3),
                                std::string(70000, 'x')};
  std::string in;
  for (const auto& b : bodies) in += frame(b);
  ScriptedInput input(in, 4096);
  auto r = run(input);
  EXPECT_EQ(r.exit_code, kExitDone);
  EXPECT_EQ(r.replies_asked, 5);
  std::string expected;
  // Empty, non-JSON, zero-byte and 70000-byte bodies all get an answer, in order, as replies 1 to
  // 5.
  for (int i = 1; i <= 5; ++i) expected += frame("reply " + std::to_string(i));
  EXPECT_EQ(r.output.bytes, expected);
}

TEST(HostLoop, IncompleteMessageEndsQuietlyWithoutReply) {
  const std::string cases[] = {
      std::string("\x05", 1),          // 1 byte of a length
      std::string("\x05\x00", 2),      // 2 bytes
      std::string("\x05\x00\x00", 3),  // 3 bytes
      std::string("\x05\x00\x00\x00"
                  "abc",
                  7),                            // body cut short
      frame("ok") + std::string("\x02\x00", 2),  // a good message, then a cut length
  };
  for (const auto& bytes : cases) {
    ScriptedInput input(bytes);
    auto r = run(input);
    EXPECT_EQ(r.exit_code, kExitDone);
    // Only the last case (6 frame bytes plus 2) is longer than 7 bytes, and only it holds a
    // complete message, so it alone gets one reply.
    EXPECT_EQ(r.output.bytes, bytes.size() > 7 ? frame("reply 1") : "") << testing::PrintToString(bytes);
    EXPECT_TRUE(r.diagnostics.empty());
  }
}

TEST(HostLoop, ReadFailureEndsLikeEndOfInput) {
  // A one-byte frame, then a length of 9 with only three body bytes, then a read error. The cut
  // message gets no reply, yet the exit is still kExitDone.
  ScriptedInput input(frame("a") + std::string("\x09\x00\x00\x00", 4) + "par");
  input.fail_at_end = true;
  auto r = run(input);
  EXPECT_EQ(r.exit_code, kExitDone);
  EXPECT_EQ(r.output.bytes, frame("reply 1"));
}

TEST(HostLoop, HugeDeclaredBodyIsDiscardedInBoundedChunks) {
  ScriptedInput input(std::string("\xff\xff\xff\xff", 4));
  input.virtual_bytes = std::numeric_limits<std::uint32_t>::max();
  auto r = run(input);
  EXPECT_EQ(r.exit_code, kExitDone);
  EXPECT_EQ(r.output.bytes, frame("reply 1"));
  // The 4294967295 declared body bytes must be drained in requests no larger than
  // kDiscardChunkBytes, and the message is still answered.
  EXPECT_LE(input.largest_request, kDiscardChunkBytes);
}

TEST(HostLoop, HugeDeclaredBodyCutShortGetsNoReply) {
  ScriptedInput input(std::string("\xff\xff\xff\xff", 4));
  input.virtual_bytes = 1'000'000;
  auto r = run(input);
  EXPECT_EQ(r.exit_code, kExitDone);
  // Only one million of the 4294967295 declared bytes arrive before the end, so the message is
  // incomplete and the reply is never asked for.
  EXPECT_EQ(r.replies_asked, 0);
  EXPECT_TRUE(r.output.bytes.empty());
}

TEST(HostLoop, OutputFailureEndsWithCodeZeroAndReadsNoFurther) {
  for (int writes_ok : {0, 1}) {  // the length fails, or the text after it
    ScriptedInput input(frame("a") + frame("b"));
    auto r = run(input, {}, writes_ok);
    EXPECT_EQ(r.exit_code, kExitDone);
    // In both cases the first reply is asked for, its write fails, and the second frame is never
    // answered.
    EXPECT_EQ(r.replies_asked, 1);
  }
}

TEST(HostLoop, UnencodableReplyIsAnInvariantBreak) {
  ScriptedInput input(frame("a") + frame("b"));
  auto r = run(input, [] { return Result<std::string>(make_error("no JSON form")); });
  EXPECT_EQ(r.exit_code, kExitInvariantBroken);
  EXPECT_EQ(r.replies_asked, 1);
  // Encoding fails before any write, so the output stays empty and the error text appears in the
  // diagnostics.
  EXPECT_TRUE(r.output.bytes.empty());
  EXPECT_NE(r.diagnostics.find("no JSON form"), std::string::npos);
}

}  // namespace
}  // namespace vantoro::bridge
