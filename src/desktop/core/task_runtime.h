#pragma once

#include "platform/task_threads.h"

namespace vantoro::desktop {

// The app's runtime for asynchronous work: every task runs on a thread of its own, so a pipe exchange or a
// wait for the service never holds up another command. Tasks are not awaited one by one; the app waits for
// them only when it ends.
using TaskRuntime = platform::TaskThreads;

}  // namespace vantoro::desktop
