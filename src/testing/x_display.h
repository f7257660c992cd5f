#pragma once

#include <string>
#include <vector>

#include "platform/process.h"
#include "shared/result.h"

namespace vantoro::testing {

// A virtual X11 display of its own (Xvfb on a display number it picks) with the openbox window manager, for
// tests of real windows; both end with the object, and leave no socket behind.
class XDisplay {
 public:
  // Whether this machine has Xvfb and openbox: without them a test of real windows has nothing to run on.
  static bool available();
  // The display, once the window manager manages every window mapped on it; or why it did not come up.
  static Result<XDisplay> start();

  XDisplay(XDisplay&& other) noexcept;
  XDisplay& operator=(XDisplay&&) = delete;
  ~XDisplay();

  // The display's name, such as ":217".
  const std::string& name() const { return name_; }

  // Runs an X11 tool of this machine (xprop, import, xdotool) on this display; its output, or the error.
  std::string run_tool(const std::string& tool, std::vector<std::string> args) const;

 private:
  XDisplay(std::string name, platform::ProcessId server, platform::ProcessId manager)
      : name_(std::move(name)), server_(server), manager_(manager) {}
  std::string name_;
  platform::ProcessId server_ = 0;
  platform::ProcessId manager_ = 0;
};

}  // namespace vantoro::testing
