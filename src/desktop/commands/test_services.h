#pragma once

#include <memory>

#include "desktop/commands/registry.h"
#include "desktop/core/console.h"
#include "desktop/launcher/scripted_launcher.h"
#include "platform/clock.h"

// Local services for command tests: a registry in memory, a scripted launcher, a scan and an icon renderer
// that find nothing until the test says otherwise.
namespace vantoro::desktop::commands {

struct TestServices {
  TestServices(platform::Clock& clock, Console& console)
      : launcher{launcher_system, clock, console},
        local{*registry, launcher, [] { return apps::AppScanReport{}; },
              [](std::string_view, std::int32_t) { return std::optional<platform::ShellImage>{}; },
              [](std::string_view) {}} {}

  std::unique_ptr<platform::Registry> registry = platform::memory_registry();
  launcher::ScriptedLauncherSystem launcher_system;
  launcher::ServiceLauncher launcher;
  LocalServices local;
};

}  // namespace vantoro::desktop::commands
