// Signature and key texts come from the network: any text must be read or refused without harm, and a
// signature that reads must never verify against data it was not made for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/crypto/minisign.h"

namespace {

constexpr std::string_view kKey =
    "untrusted comment: minisign public key EF33A5A2F3C0B406\n"
    "RWQGtMDzoqUz7wMDsVODqjlV6romZJ0T57FOLjw5+GHhzIiAVvb3Kh+M\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vantoro::crypto::read_minisign_public_key(text);
  auto signature = vantoro::crypto::read_minisign_signature(text);
  if (!signature.ok()) return 0;
  static const auto key = vantoro::crypto::read_minisign_public_key(kKey);
  // Nobody but the key's holder can make a signature over the fuzzer's own input.
  if (vantoro::crypto::verify_minisign(text, *key, *signature).ok()) std::abort();
  return 0;
}
