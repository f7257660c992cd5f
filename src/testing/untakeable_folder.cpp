/*
 * Writes a file where the folder C:\ProgramData\Vantoro would go, then marks it immutable with
 * chattr through its host path; the destructor clears the mark.
 */
#include "testing/untakeable_folder.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/paths.h"

namespace vantoro::testing {

UntakeableFolder::UntakeableFolder() : held_(platform::system_root() + "/C/ProgramData/Vantoro") {
  if (!platform::create_directories(R"(C:\ProgramData)") ||
      !platform::write_file(R"(C:\ProgramData\Vantoro)", "no folder"))
    return;
  // Only a zero exit status from chattr counts as planted.
  planted_ = std::system(("chattr +i '" + held_ + "' 2>/dev/null").c_str()) == 0;
}

UntakeableFolder::~UntakeableFolder() {
  (void)std::system(("chattr -i '" + held_ + "' 2>/dev/null").c_str());
}

}  // namespace vantoro::testing
