#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "testing/loopback_http.h"
#include "testing/minisign_tool.h"

namespace vantoro::testing {

// An update feed on 127.0.0.1 offering version 0.3.1, with a key pair of its own and an installer script that
// notes its arguments in a file when it runs.
class UpdateFeed {
 public:
  // KEYS_DIR (a Windows folder) holds the key pair; the installer writes its arguments to RAN_FILE (a Windows
  // path).
  UpdateFeed(std::string keys_dir, std::string_view ran_file);

  // "http://127.0.0.1:<port>/v2/latest.json"
  std::string feed_url() const { return server_.base_url() + "/v2/latest.json"; }
  const std::string& public_key() const { return keys_.public_key_base64(); }
  // The installer script.
  const std::string& installer() const { return installer_; }

  // Offers BODY as the installer, with a signature made over SIGNED_BYTES for the file name of 0.3.1.
  void offer(const std::string& body, const std::string& signed_bytes);
  int downloads() const;

 private:
  std::string answer(const std::string& request);

  MinisignTool keys_;
  std::string installer_;
  mutable std::mutex mutex_;
  std::string manifest_;
  std::string body_;
  int downloads_ = 0;
  LoopbackHttp server_;
};

}  // namespace vantoro::testing
