#pragma once

#include <string>

namespace vantoro::testing {

// C:\ProgramData\Vantoro taken by a file that not even root may remove or rename: the service can neither use
// the place nor set it aside under any name. Undone when the object goes.
class UntakeableFolder {
 public:
  UntakeableFolder();
  UntakeableFolder(const UntakeableFolder&) = delete;
  UntakeableFolder& operator=(const UntakeableFolder&) = delete;
  ~UntakeableFolder();

  // False where the file system keeps no immutable files: then the place can still be taken.
  bool planted() const { return planted_; }

 private:
  std::string held_;
  bool planted_ = false;
};

}  // namespace vantoro::testing
