#pragma once

#include "desktop/core/pipe_client.h"
#include "desktop/launcher/launcher.h"

namespace vantoro::desktop::launcher {

// The launcher's work on this computer: sc.exe from the system's tool folder, the service's pipe through
// OPENER (so a probe also checks who serves it), the shell's elevated start, detached threads, the UI log.
class SystemLauncher final : public LauncherSystem {
 public:
  explicit SystemLauncher(PipeOpener& opener) : opener_(opener) {}

  Result<platform::ProgramRun> run_sc(const std::vector<std::string>& args) override;
  bool probe_pipe() override;
  Result<std::string> executable_path() override;
  bool file_exists(std::string_view path) override;
  std::intptr_t run_elevated(std::string_view program, std::string_view parameters) override;
  bool spawn_detached(std::function<void()> body) override;
  void keep_in_log(std::string_view line) override;

 private:
  PipeOpener& opener_;
};

}  // namespace vantoro::desktop::launcher
