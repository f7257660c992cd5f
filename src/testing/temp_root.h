#pragma once

#include <string>

namespace vantoro::testing {

// A fresh system root for one test: created in the machine's temporary folder, set as VANTORO_SYSTEM_ROOT for
// this process, and removed with everything in it at the end. It holds drive C: and an empty System event log
// (<root>/eventlog/System/), so that a service started on it does not wait for a log that is not there; a
// test of the missing log removes the folder.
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
  // The host path of the System event log's stand-in folder.
  std::string system_log() const { return path_ + "/eventlog/System"; }

 private:
  std::string path_;
};

}  // namespace vantoro::testing
