// Any access token: the account id read from it has the account id's form, since it names files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/lessons/accounts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantoro::service;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto id = decode_jwt_sub(text); id && !is_account_id(*id)) std::abort();
  return 0;
}
