#pragma once

#include <string>

namespace vantoro::testing {

// A fresh, empty system root for one test: created in the machine's temporary folder, set as
// VANTORO_SYSTEM_ROOT for this process, and removed with everything in it at the end.
class TempRoot {
 public:
  TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  ~TempRoot();

  // The root on this machine, without a trailing "/".
  const std::string& path() const { return path_; }
  // The host path of drive C:'s folder, <root>/C.
  std::string drive_c() const { return path_ + "/C"; }

 private:
  std::string path_;
};

}  // namespace vantoro::testing
