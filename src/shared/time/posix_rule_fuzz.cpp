// Any rule string: the reader never crashes, and an accepted rule gives every instant an interval
// that holds it, with an offset that a wall clock can have.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/time/posix_rule.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::chrono;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto rule = vantoro::time::PosixRule::parse(text);
  if (!rule) return 0;
  // 1678, 1970, 2025 in March and October, 2261.
  for (const std::int64_t at : {-9'214'560'000LL, 0LL, 1'743'300'000LL, 1'761'800'000LL, 9'214'646'399LL}) {
    const date::sys_seconds t{seconds{at}};
    const vantoro::time::ZoneInterval iv = rule->at(t);
    check(iv.begin <= t && t < iv.end);
    check(abs(iv.offset) <= hours{26});
  }
  return 0;
}
