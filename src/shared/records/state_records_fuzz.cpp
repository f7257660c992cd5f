// Whatever the readers accept must be written so that it reads back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/json/json.h"
#include "shared/records/account.h"
#include "shared/records/profile.h"
#include "shared/records/update_feed.h"

namespace {

// Input the reader refuses is skipped. Whatever it accepts must read back equal, both from its
// compact text and from its json::Value form; any mismatch aborts so that the fuzzer reports it.
template <class T>
void check_round_trip(std::string_view text) {
  auto first = vantoro::json::from_text<T>(text);
  if (!first.ok()) return;
  auto again = vantoro::json::from_text<T>(vantoro::json::to_string(*first));
  if (!again.ok() || !(*again == *first)) std::abort();
  auto from_value = vantoro::json::from_value<T>(vantoro::json::to_value(*first));
  if (!from_value.ok() || !(*from_value == *first)) std::abort();
}

}  // namespace

// The same bytes are tried as each of six record types in turn; a type that refuses them adds no
// check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_round_trip<vantoro::records::Profile>(text);
  check_round_trip<vantoro::records::Users>(text);
  check_round_trip<vantoro::records::Persisted>(text);
  check_round_trip<vantoro::records::Reference>(text);
  check_round_trip<vantoro::records::Pending>(text);
  check_round_trip<vantoro::records::Manifest>(text);
  return 0;
}
