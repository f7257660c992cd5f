// Every package manifest on the computer is read by the service: whatever the text, the search stays inside
// it and gives only applications whose executable is an .exe with a name of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "apps/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantoro::apps;
  const std::string text(reinterpret_cast<const char*>(data), size);  // exact size for AddressSanitizer
  for (const auto& app : parse_appx_manifest(text)) {
    if (!app.exe_name.ends_with(".exe") || app.executable.find('/') != std::string::npos) std::abort();
    if (app.executable.size() < 4) std::abort();
  }
  for (std::string_view name : {"Id", "Executable", "DisplayName"}) {
    if (auto value = manifest_attribute(text, name); value && value->find('"') != std::string::npos)
      std::abort();
  }
  if (auto content = manifest_element_text(text, "DisplayName"); content && content->empty()) std::abort();
  (void)package_family_name(text);
  return 0;
}
