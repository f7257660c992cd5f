#pragma once

#include <string>

namespace vantoro::testing {

// C:\ProgramData\Vantoro taken by a file, with a Vantoro.corrupt beside it that holds a file not even root
// may remove: the service can neither use the place nor set it aside. Undone when the object goes.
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
