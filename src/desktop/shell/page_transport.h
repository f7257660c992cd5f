#pragma once

#include <string_view>

#include "desktop/commands/registry.h"
#include "desktop/context/window_permissions.h"
#include "desktop/core/task_runtime.h"
#include "desktop/shell/shell_app.h"
#include "desktop/shell/web_view.h"

namespace vantoro::desktop {

// Carries out the page's messages: the app's commands, events, the opener, window "main" and notifications.
class PageTransport {
 public:
  PageTransport(const WindowPermissions& permissions, ShellApp& app, commands::CommandContext& commands,
                TaskRuntime& tasks)
      : permissions_(permissions), app_(app), commands_(commands), tasks_(tasks) {}

  // One message of the page at PAGE_URI; ANSWER is called once, on the main loop.
  void handle(std::string_view page_uri, std::string_view message_json, ChannelAnswer answer);

 private:
  const WindowPermissions& permissions_;
  ShellApp& app_;
  commands::CommandContext& commands_;
  TaskRuntime& tasks_;
};

// The reply texts the transport script reads.
std::string resolved_reply(std::string_view result_json);
std::string rejected_reply(std::string_view text);

}  // namespace vantoro::desktop
