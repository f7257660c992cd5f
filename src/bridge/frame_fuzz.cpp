// Native-messaging frames from the browser, read in pieces whose sizes the input chooses: a message is
// reported exactly when the four length bytes and that many body bytes arrived, and reading never takes
// more than the frame (the next frame's bytes stay for the next read).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "bridge/frame.h"

namespace {

using namespace vantoro::bridge;

void check(bool condition) {
  if (!condition) std::abort();
}

// The input in pieces of at most PIECE bytes; counts what was taken.
class PieceInput final : public ByteInput {
 public:
  PieceInput(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  vantoro::Result<std::size_t> read(std::span<char> into) override {
    const std::size_t n = std::min({into.size(), piece_, bytes_.size() - taken_});
    std::copy_n(bytes_.data() + taken_, n, into.data());
    taken_ += n;
    return n;
  }
  std::size_t taken() const { return taken_; }

 private:
  std::string_view bytes_;
  std::size_t piece_;
  std::size_t taken_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + data[0] % 9;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  PieceInput input(stream, piece);
  std::size_t expected_taken = 0;
  // Frames one after the other, as a browser sends them, until the input ends.
  for (;;) {
    const std::string_view rest = stream.substr(expected_taken);
    const bool whole_length = rest.size() >= kLengthBytes;
    std::uint64_t length = 0;
    for (std::size_t i = 0; whole_length && i < kLengthBytes; ++i)
      length |= std::uint64_t{static_cast<unsigned char>(rest[i])} << (8 * i);
    const bool whole = whole_length && rest.size() - kLengthBytes >= length;
    const Incoming incoming = read_message(input);
    check((incoming == Incoming::message) == whole);
    if (!whole) break;
    expected_taken += kLengthBytes + static_cast<std::size_t>(length);
    check(input.taken() == expected_taken);
  }
  return 0;
}
