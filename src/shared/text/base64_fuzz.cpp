// Every text the decoder accepts is the one spelling the encoder gives its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/text/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vantoro::text::Base64Alphabet;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (auto alphabet : {Base64Alphabet::Standard, Base64Alphabet::UrlUnpadded}) {
    auto decoded = vantoro::text::base64_decode(input, alphabet);
    // A decoded text must re-encode to exactly the same input, which holds only if the decoder
    // accepts a single spelling per byte string.
    if (decoded.ok() && vantoro::text::base64_encode(*decoded, alphabet) != input) std::abort();
    // The raw input taken as bytes must also survive an encode and decode round trip in both
    // alphabets.
    auto back = vantoro::text::base64_decode(vantoro::text::base64_encode(input, alphabet), alphabet);
    if (!back.ok() || *back != input) std::abort();
  }
  return 0;
}
