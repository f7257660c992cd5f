// Any byte string: the request reader must not crash, and whatever the writer writes must read back
// to the same request (and to the same text). The generic document takes the same round trip, and
// the skip path accepts every document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/json/json.h"
#include "shared/records/ipc_command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantoro;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto command = json::from_text<records::IpcCommand>(text);
  if (command.ok()) {
    const std::string line = json::to_string(*command);
    auto back = json::from_text<records::IpcCommand>(line);
    if (!back.ok() || !(*back == *command) || json::to_string(*back) != line) __builtin_trap();
    auto from_doc = json::from_value<records::IpcCommand>(json::to_value(*command));
    if (!from_doc.ok() || !(*from_doc == *command)) __builtin_trap();
  }

  auto value = json::parse(text);
  if (value.ok()) {
    const std::string compact = json::to_string(*value);
    auto back = json::parse(compact);
    if (!back.ok() || !(*back == *value)) __builtin_trap();
    auto pretty = json::parse(json::to_pretty_string(*value));
    if (!pretty.ok() || !(*pretty == *value)) __builtin_trap();
    // Whatever reads as a document is also skipped without complaint under an unknown key.
    const std::string wrapped =
        R"({"GetPlan":{"student":"s","x":)" + std::string(text) + R"(,"refresh":true}})";
    if (!json::from_text<records::IpcCommand>(wrapped).ok()) __builtin_trap();
  }
  return 0;
}
