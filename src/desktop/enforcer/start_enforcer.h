#pragma once

#include <functional>

#include "desktop/commands/app_handle.h"
#include "desktop/core/pipe_client.h"

namespace vantoro::desktop::enforcer {

// Starts the enforcer thread over the desktop of this session (platform::open_window_system), the pipe
// CLIENT and APP, once per process; later calls do nothing. APP and the client's opener live as long as the
// process. A thread that cannot be created ends the process with "failed to spawn thread".
void start_enforcer(AppHandle& app, const PipeClient& client);

// Runs BODY on a detached thread unless one was started before in this process; answers whether it started.
bool start_enforcer_thread(std::function<void()> body);

}  // namespace vantoro::desktop::enforcer
