// The state files and the plan a service reads back after a restart (session.json, ext_seen.json,
// lessons.json, a plan): whatever reads is written in a form that reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shared/json/json.h"
#include "shared/records/ledger_records.h"
#include "shared/records/plan.h"
#include "shared/records/session_file.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

template <class T>
void check_round_trip(std::string_view text) {
  auto first = vantoro::json::from_text<T>(text);
  if (!first.ok()) return;
  auto again = vantoro::json::from_text<T>(vantoro::json::to_string(*first));
  check(again.ok() && *again == *first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantoro;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto session = json::from_text<records::PersistedSession>(text)) {
    auto back = json::from_text<records::PersistedSession>(records::write_persisted_session(*session));
    check(back.ok() && *back == *session);
  }
  check_round_trip<std::vector<std::string>>(text);
  check_round_trip<records::Saved>(text);
  check_round_trip<records::StudentSnapshot>(text);
  return 0;
}
