/*
 * Makes a unique folder under the temporary directory and creates its C and eventlog/System
 * folders inside it. It points the system-root variable at the folder, and destruction removes
 * both the variable and the folder.
 */
#include "testing/temp_root.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "platform/paths.h"

namespace vantoro::testing {

TempRoot::TempRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantoro-root-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so pattern then holds the name it made.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::create_directories(path_ + "/C");
  std::filesystem::create_directories(system_log());
  ::setenv(std::string(platform::kSystemRootVariable).c_str(), path_.c_str(), 1);
}

TempRoot::~TempRoot() {
  ::unsetenv(std::string(platform::kSystemRootVariable).c_str());
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vantoro::testing
