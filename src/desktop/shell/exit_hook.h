#pragma once

#include <atomic>

#include "desktop/core/console.h"
#include "desktop/launcher/launcher.h"
#include "platform/registry.h"

namespace vantoro::desktop {

// What the exit hook looks at and acts on.
struct ExitHookInputs {
  platform::Registry& registry;  // the Run value
  const std::atomic<bool>& session_active;
  launcher::ServiceLauncher& launcher;
  Console& console;
};

// When the app ends in an orderly way: the service keeps running with autostart on or while a focus session
// or lesson is active; otherwise it is stopped, and a failure is only reported.
void on_app_exit(const ExitHookInputs& inputs);

}  // namespace vantoro::desktop
