#include "testing/untakeable_folder.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/paths.h"

namespace vantoro::testing {

UntakeableFolder::UntakeableFolder()
    : held_(platform::system_root() + "/C/ProgramData/Vantoro.corrupt/held") {
  if (!platform::create_directories(R"(C:\ProgramData\Vantoro.corrupt)") ||
      !platform::write_file(R"(C:\ProgramData\Vantoro.corrupt\held)", ""))
    return;
  planted_ = std::system(("chattr +i '" + held_ + "' 2>/dev/null").c_str()) == 0 &&
             platform::write_file(R"(C:\ProgramData\Vantoro)", "no folder").ok();
}

UntakeableFolder::~UntakeableFolder() {
  (void)std::system(("chattr -i '" + held_ + "' 2>/dev/null").c_str());
}

}  // namespace vantoro::testing
