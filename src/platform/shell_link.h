#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shared/result.h"

// Shortcuts (.lnk files) as the shell's link object reads them (CLSID_ShellLink with IShellLinkW, loaded
// through IPersistFile). On this machine a reader of the published Shell Link binary format stands in for it
// (platform/linux/shell_link_format.h).
namespace vantoro::platform {

// The sizes of the buffers the caller hands the link object's getters, in UTF-16 units with the terminating
// NUL: a longer text is cut to fit.
struct ShellLinkBuffers {
  std::size_t path = 0;
  std::size_t arguments = 0;
  std::size_t working_directory = 0;
};

// What a shortcut says, each text up to its first NUL; empty where the link holds none.
struct ShellLinkTexts {
  // GetPath with SLGP_RAWPATH: the target as stored, environment references (%ProgramFiles%) not expanded.
  std::string raw_path;
  std::string arguments;          // GetArguments
  std::string working_directory;  // GetWorkingDirectory, not expanded
};

// Loads the shortcut at the Windows path PATH. A file that is no shortcut, or is damaged, fails.
Result<ShellLinkTexts> load_shell_link(std::string_view path, const ShellLinkBuffers& buffers);

}  // namespace vantoro::platform
