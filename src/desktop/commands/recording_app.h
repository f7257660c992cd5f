#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "desktop/commands/app_handle.h"
#include "desktop/core/console.h"

// Test doubles of the application and the console: they note every call, from any thread.
namespace vantoro::desktop {

class RecordingConsole final : public Console {
 public:
  void print(std::string_view line) override { note("out: ", line); }
  void print_error(std::string_view line) override { note("err: ", line); }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void note(std::string_view stream, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(stream) + std::string(line));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class RecordingApp final : public AppHandle {
 public:
  void emit(std::string_view event, std::string_view payload_json) override {
    (void)note("emit " + std::string(event) + " " + std::string(payload_json));
  }
  Status show_main_window() override { return note("show"); }
  Status unminimize_main_window() override { return note("unminimize"); }
  Status focus_main_window() override { return note("focus"); }
  void set_quit_label(std::string_view label) override { (void)note("quit label " + std::string(label)); }
  Result<std::string> data_folder() override {
    (void)note("data folder");
    return data_folder_;
  }
  Status notify(std::string_view title, std::string_view body) override {
    return note("notify " + std::string(title) + ": " + std::string(body));
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::string data_folder_ = R"(C:\Users\student\AppData\Roaming\app.vantoro)";

 private:
  Status note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    return {};
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace vantoro::desktop
