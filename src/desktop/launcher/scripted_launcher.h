#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/launcher/launcher.h"

// A test double of the launcher's computer: sc.exe answers from a script, the pipe opens when the test says,
// and everything asked is noted.
namespace vantoro::desktop::launcher {

class ScriptedLauncherSystem final : public LauncherSystem {
 public:
  // What one sc.exe run gives: the run, or the error that kept sc.exe from starting.
  using ScAnswer = Result<platform::ProgramRun>;

  Result<platform::ProgramRun> run_sc(const std::vector<std::string>& args) override {
    std::lock_guard lock(mutex_);
    std::string call = "sc";
    for (const auto& arg : args) call += " " + arg;
    calls_.push_back(call);
    if (sc_answers.empty()) return make_error("sc: no answer scripted for \"" + call + "\"");
    ScAnswer answer = sc_answers.front();
    sc_answers.pop_front();
    return answer;
  }
  bool probe_pipe() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("probe");
    ++probes;
    return pipe_opens ? pipe_opens(probes) : false;
  }
  Result<std::string> executable_path() override {
    if (executable.empty()) return make_error("no path");
    return executable;
  }
  bool file_exists(std::string_view path) override {
    std::lock_guard lock(mutex_);
    for (const auto& file : files)
      if (file == path) return true;
    return false;
  }
  std::intptr_t run_elevated(std::string_view program, std::string_view parameters) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("runas " + std::string(program) + " " + std::string(parameters));
    return elevated_result;
  }
  bool spawn_detached(std::function<void()>) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("spawn watchdog");
    return spawn_succeeds;
  }

  void keep_in_log(std::string_view line) override {
    std::lock_guard lock(mutex_);
    logged_.emplace_back(line);
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The lines kept in the log file.
  std::vector<std::string> logged() const {
    std::lock_guard lock(mutex_);
    return logged_;
  }

  std::deque<ScAnswer> sc_answers;
  // Whether the Nth probe (counted from 1) opens the pipe; never when unset.
  std::function<bool(int)> pipe_opens;
  std::atomic<int> probes{0};
  std::string executable = R"(C:\Program Files\Vantoro\vantoro.exe)";
  std::vector<std::string> files;
  std::intptr_t elevated_result = 42;
  bool spawn_succeeds = true;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::string> logged_;
};

// sc.exe's answer with EXIT_CODE and OUTPUT.
inline ScriptedLauncherSystem::ScAnswer sc_ran(int exit_code, std::string output = "",
                                               std::string errors = "") {
  return platform::ProgramRun{exit_code, std::move(output), std::move(errors)};
}

}  // namespace vantoro::desktop::launcher
