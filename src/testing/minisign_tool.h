#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantoro::testing {

// A key pair made by the minisign tool (unencrypted) in the Windows folder DIR, and signatures made with it,
// each as the base64 text of its file, the form the update feed and the built-in key have.
class MinisignTool {
 public:
  explicit MinisignTool(std::string dir);

  const std::string& public_key_base64() const { return public_key_; }
  std::string sign_base64(std::string_view data, std::string_view trusted_comment, bool legacy = false);

 private:
  void run(const std::vector<std::string>& args);
  std::string host(std::string_view name) const;

  std::string dir_;
  std::string public_key_;
  int signed_ = 0;
};

}  // namespace vantoro::testing
