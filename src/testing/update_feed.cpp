/*
 * Serves a manifest and an installer body over LoopbackHttp. offer signs and sets both under
 * mutex_. answer runs for each request, reads them and counts installer downloads.
 */
#include "testing/update_feed.h"

#include "platform/paths.h"

namespace vantoro::testing {

// server_ is declared last, so it is built after, and ended before, the members that its handler
// reads.
UpdateFeed::UpdateFeed(std::string keys_dir, std::string_view ran_file)
    : keys_(std::move(keys_dir)), server_([this](const std::string& request) { return answer(request); }) {
  const std::string ran = platform::host_path(ran_file).value_or("");
  // Written under another name and moved, so a reader never sees half of it.
  installer_ = "#!/bin/sh\nprintf '%s ' \"$@\" > '" + ran + ".tmp' && mv '" + ran + ".tmp' '" + ran + "'\n";
}

void UpdateFeed::offer(const std::string& body, const std::string& signed_bytes) {
  const std::string signature =
      keys_.sign_base64(signed_bytes, "timestamp:1\tfile:Vantoro_0.3.1_x64-setup.exe");
  // Signing happens before the lock, so the work of signing does not hold up requests.
  std::lock_guard lock(mutex_);
  manifest_ = R"({"version":"0.3.1","platforms":{"windows-x86_64":{"url":")" + server_.base_url() +
              R"(/Vantoro_0.3.1_x64-setup.exe","signature":")" + signature + R"("}}})";
  body_ = body;
}

int UpdateFeed::downloads() const {
  std::lock_guard lock(mutex_);
  return downloads_;
}

std::string UpdateFeed::answer(const std::string& request) {
  std::lock_guard lock(mutex_);
  // The trailing space makes the match exact: "GET /v2/latest.json.bak " gets 404.
  if (request.starts_with("GET /v2/latest.json ")) return LoopbackHttp::response(200, manifest_);
  if (request.starts_with("GET /Vantoro_0.3.1_x64-setup.exe ")) {
    ++downloads_;
    return LoopbackHttp::response(200, body_);
  }
  return LoopbackHttp::response(404, "");
}

}  // namespace vantoro::testing
